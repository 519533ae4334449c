#!/usr/bin/env node
// Local stand-in for the back end and its identity provider, for tests.
// Start: node server.js --port 0   (binds 127.0.0.1, prints "LISTENING <port>" once ready)
// Stop:  close its standard input, or send SIGTERM.
import http from 'node:http';
import { parseOptions } from './lib/options.js';

const HOST = '127.0.0.1';

let options;
try {
  options = parseOptions(process.argv.slice(2));
} catch (error) {
  process.stderr.write(`${error.message}\n`);
  process.exit(2);
}

const server = http.createServer();
server.keepAliveTimeout = 5000;

let realtime;
let save = () => {};

function stop() {
  try {
    save();
  } catch (error) {
    process.stderr.write(`cannot save the data: ${error.message}\n`);
  }
  save = () => {};
  // Upgraded WebSocket connections are not the HTTP server's to close.
  realtime?.close();
  server.closeAllConnections?.();
  server.close(() => process.exit(0));
  setTimeout(() => process.exit(0), 1000).unref();
}

process.on('SIGTERM', stop);
process.on('SIGINT', stop);
if (options.watchStdin) {
  // The test that started the peer closes the pipe (or dies): the peer goes with it.
  process.stdin.on('end', stop);
  process.stdin.on('close', stop);
  process.stdin.on('error', stop);
  process.stdin.resume();
}

server.on('error', (error) => {
  process.stderr.write(`cannot listen: ${error.message}\n`);
  process.exit(1);
});

// What an earlier life of the peer kept (--data-file), else a fresh start; the signing key is
// generated while the provider's modules load.
const { loadData, saveData, ProviderStore } = await import('./lib/persistence.js');
const saved = loadData(options.dataFile);
const { generateSigningKey } = await import('./lib/signing_key.js');
const signingKeyReady = saved ? Promise.resolve(saved.signingKey) : generateSigningKey();
const [{ State }, { createApp }, { attachRealtime }] = await Promise.all([
  import('./lib/state.js'), import('./lib/app.js'), import('./lib/realtime.js'),
]);
const signingKey = await signingKeyReady;
const { randomBytes } = await import('node:crypto');
const cookieKeys = saved?.cookieKeys ?? [randomBytes(32).toString('hex')];
const providerStore = options.dataFile ? new ProviderStore(saved?.provider) : undefined;

server.listen(options.port, HOST, () => {
  const { port } = server.address();
  const base = `http://${HOST}:${port}`;
  const state = new State();
  if (saved) state.replace(saved.state);
  const app = createApp({
    base, state, options, signingKey, cookieKeys, providerStore,
  });
  if (saved) app.replication.restore(saved.replication);
  if (options.dataFile) {
    save = () => saveData(options.dataFile, {
      state: state.dump(), replication: app.replication.dump(), signingKey, cookieKeys, provider: providerStore,
    });
  }
  server.on('request', app.handler);
  // Attached after the REST handler, which Socket.IO then leaves every other path to.
  realtime = attachRealtime({
    server, idp: app.idp, state: app.state, replication: app.replication, failures: app.failures, log: app.log, options,
  });
  process.stdout.write(`LISTENING ${port}\n`);
});
