'use strict';
// Stand-in for the carrier, the delivery platform and the route service: answers what the test
// scripts through /__control, and records every other request for the test to read back.
const http = require('http');

const args = process.argv.slice(2);
const portArg = args.indexOf('--port');
const port = portArg >= 0 ? Number(args[portArg + 1]) : 0;

let answers = [];
let requests = [];
// Answers held until the test releases them, so that a test can look at what the waiting shows.
let held = [];

function matches(rule, method, path, query, headers) {
  if (rule.method && rule.method !== method) return false;
  if (rule.path !== path) return false;
  for (const [key, value] of Object.entries(rule.query || {})) {
    if (query.get(key) !== String(value)) return false;
  }
  // The services answer by the credentials they are sent.
  for (const [key, value] of Object.entries(rule.headers || {})) {
    if (headers[key.toLowerCase()] !== String(value)) return false;
  }
  return true;
}

function reply(res, status, json) {
  const body = JSON.stringify(json);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8' });
  res.end(body);
}

function control(req, res, path, body) {
  if (path === '/__control/answers' && req.method === 'POST') {
    const added = JSON.parse(body || '[]');
    answers = answers.concat(Array.isArray(added) ? added : [added]);
    return reply(res, 200, { answers: answers.length });
  }
  if (path === '/__control/answers' && req.method === 'DELETE') {
    answers = [];
    return reply(res, 200, {});
  }
  if (path === '/__control/release' && req.method === 'POST') {
    const waiting = held;
    held = [];
    waiting.forEach((send) => send());
    return reply(res, 200, { released: waiting.length });
  }
  if (path === '/__control/held' && req.method === 'GET') return reply(res, 200, { held: held.length });
  if (path === '/__control/requests' && req.method === 'GET') return reply(res, 200, requests);
  if (path === '/__control/requests' && req.method === 'DELETE') {
    requests = [];
    return reply(res, 200, {});
  }
  return reply(res, 404, { error: { message: 'unknown control path ' + path } });
}

function answer(req, res, url, body) {
  const rule = answers.find((r) => matches(r, req.method, url.pathname, url.searchParams, req.headers));
  if (!rule) {
    return reply(res, 404, { error: { message: 'no answer for ' + req.method + ' ' + url.pathname } });
  }
  if (rule.times !== undefined && --rule.times <= 0) answers.splice(answers.indexOf(rule), 1);
  const send = () => {
    if (rule.drop) {
      req.socket.destroy();
      return;
    }
    const status = rule.status || 200;
    if (rule.html !== undefined) {
      res.writeHead(status, { 'Content-Type': 'text/html; charset=utf-8' });
      return res.end(rule.html);
    }
    if (rule.body !== undefined) {
      res.writeHead(status, { 'Content-Type': rule.contentType || 'application/json' });
      return res.end(rule.body);
    }
    if (rule.json === undefined) {
      res.writeHead(status);
      return res.end();
    }
    return reply(res, status, rule.json);
  };
  if (rule.hold) held.push(send);
  else if (rule.delayMs) setTimeout(send, rule.delayMs);
  else send();
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks).toString('utf8');
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/__control/')) return control(req, res, url.pathname, body);
    requests.push({ method: req.method, path: req.url, headers: req.headers, body });
    return answer(req, res, url, body);
  });
});

server.listen(port, '127.0.0.1', () => {
  process.stdout.write('LISTENING ' + server.address().port + '\n');
});
// The test closes our input to stop us.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
