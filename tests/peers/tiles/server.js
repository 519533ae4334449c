'use strict';
// Stand-in for a map-tile server: answers "/tile/{z}/{x}/{y}.png" with a 256-pixel PNG drawn
// here (a pale ground, a street grid and a river, each tile a little different), and records
// every request for the test to read back. Uses no npm package.
const http = require('http');
const zlib = require('zlib');

const args = process.argv.slice(2);
const portArg = args.indexOf('--port');
const port = portArg >= 0 ? Number(args[portArg + 1]) : 0;

let requests = [];
let answers = [];

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(buffer) {
  let c = 0xffffffff;
  for (const byte of buffer) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function tilePng(z, x, y) {
  const size = 256;
  const raw = Buffer.alloc((size * 3 + 1) * size);
  const shade = ((x + y) % 2) * 6 + (z % 3) * 3;
  for (let row = 0; row < size; row++) {
    const line = row * (size * 3 + 1);
    raw[line] = 0;
    for (let col = 0; col < size; col++) {
      let r = 242 - shade, g = 239 - shade, b = 233 - shade;
      if (row % 64 < 3 || col % 64 < 3) [r, g, b] = [255, 255, 255];
      if (Math.abs(row - col - ((x * 37 + y * 11) % 64)) < 4) [r, g, b] = [170, 211, 223];
      const at = line + 1 + col * 3;
      raw[at] = r;
      raw[at + 1] = g;
      raw[at + 2] = b;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bit depth
  header[9] = 2;  // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function reply(res, status, json) {
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8' });
  res.end(JSON.stringify(json));
}

function control(req, res, path, body) {
  if (path === '/__control/requests' && req.method === 'GET') return reply(res, 200, requests);
  if (path === '/__control/requests' && req.method === 'DELETE') {
    requests = [];
    return reply(res, 200, {});
  }
  // Scripted answers in place of a tile: {path, status, body, times}.
  if (path === '/__control/answers' && req.method === 'POST') {
    const added = JSON.parse(body || '[]');
    answers = answers.concat(Array.isArray(added) ? added : [added]);
    return reply(res, 200, { answers: answers.length });
  }
  if (path === '/__control/answers' && req.method === 'DELETE') {
    answers = [];
    return reply(res, 200, {});
  }
  return reply(res, 404, { error: { message: 'unknown control path ' + path } });
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks).toString('utf8');
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/__control/')) return control(req, res, url.pathname, body);
    requests.push({ method: req.method, path: req.url, headers: req.headers });
    const rule = answers.find((r) => r.path === url.pathname);
    if (rule) {
      if (rule.times !== undefined && --rule.times <= 0) answers.splice(answers.indexOf(rule), 1);
      res.writeHead(rule.status || 200, { 'Content-Type': rule.contentType || 'text/plain' });
      return res.end(rule.body || '');
    }
    const match = /^\/tile\/(\d+)\/(\d+)\/(\d+)\.png$/.exec(url.pathname);
    if (req.method !== 'GET' || !match) return reply(res, 404, { error: { message: 'no tile' } });
    const [z, x, y] = match.slice(1).map(Number);
    if (z > 19 || x >= 2 ** z || y >= 2 ** z) return reply(res, 404, { error: { message: 'no tile' } });
    res.writeHead(200, { 'Content-Type': 'image/png' });
    return res.end(tilePng(z, x, y));
  });
});

server.listen(port, '127.0.0.1', () => {
  process.stdout.write('LISTENING ' + server.address().port + '\n');
});
// The test closes our input to stop us.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
