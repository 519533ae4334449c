#!/usr/bin/env node
// A bare Socket.IO server for the tests of the application's Socket.IO client: the real server
// from npm, WebSocket transport only, with events that make it answer, ask, refuse, disconnect,
// drop the connection or stop its heartbeat on request.
// Start: node realtime_echo.js --port 0 [--ping-interval MS] [--ping-timeout MS]
//        (binds 127.0.0.1, prints "LISTENING <port>" once ready; exits when standard input closes)
import http from 'node:http';
import { Server } from 'socket.io';

const HOST = '127.0.0.1';
const ACCEPTED_TOKEN = 'good-token';

function parse(argv) {
  const options = { port: 0, pingInterval: 25000, pingTimeout: 20000, watchStdin: true };
  for (let i = 0; i < argv.length; i += 1) {
    const number = () => {
      const value = Number(argv[i + 1]);
      i += 1;
      if (!Number.isInteger(value) || value < 0) throw new Error(`${argv[i - 1]} needs a whole number`);
      return value;
    };
    switch (argv[i]) {
      case '--port': options.port = number(); break;
      case '--ping-interval': options.pingInterval = number(); break;
      case '--ping-timeout': options.pingTimeout = number(); break;
      case '--no-stdin': options.watchStdin = false; break;
      default: throw new Error(`unknown option ${argv[i]}`);
    }
  }
  return options;
}

let options;
try {
  options = parse(process.argv.slice(2));
} catch (error) {
  process.stderr.write(`${error.message}\n`);
  process.exit(2);
}

const server = http.createServer((req, res) => { res.writeHead(404).end(); });
const io = new Server(server, {
  transports: ['websocket'],
  pingInterval: options.pingInterval,
  pingTimeout: options.pingTimeout,
  connectTimeout: 5000,
});

// What the server saw of its last clients, for the tests to ask.
const seen = { disconnects: [] };

function stop() {
  io.close();
  server.closeAllConnections?.();
  setTimeout(() => process.exit(0), 200).unref();
}
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
if (options.watchStdin) {
  process.stdin.on('end', stop);
  process.stdin.on('close', stop);
  process.stdin.on('error', stop);
  process.stdin.resume();
}

io.use((socket, next) => {
  const token = socket.handshake.auth?.token;
  if (token === ACCEPTED_TOKEN) {
    next();
    return;
  }
  const error = new Error('invalid_token');
  error.data = { reason: token === undefined ? 'no token' : 'refused token' };
  next(error);
});

// A namespace without credentials, to show that the client keeps to its own namespace.
io.of('/open').on('connection', (socket) => {
  socket.on('whereami', (ack) => ack?.(socket.nsp.name));
});

io.on('connection', (socket) => {
  socket.on('disconnect', (reason) => { seen.disconnects.push(reason); });

  // Sends the arguments back as an event "echo", and as the acknowledgement when one is asked.
  socket.on('echo', (...args) => {
    const ack = typeof args.at(-1) === 'function' ? args.pop() : undefined;
    socket.emit('echo', ...args);
    ack?.(...args);
  });
  // Asks for an acknowledgement and never gives one.
  socket.on('silent', () => {});
  // Acknowledges after a delay in milliseconds, then says so with an event "slow-answered" (which
  // reaches the client after the acknowledgement).
  socket.on('slow', (delay, ack) => {
    setTimeout(() => {
      ack?.('late');
      socket.emit('slow-answered');
    }, delay);
  });
  // Every answer of the client to a ping is told to it as an event "pong-seen" [count].
  let pongs = 0;
  socket.conn.on('heartbeat', () => { socket.emit('pong-seen', ++pongs); });
  // Emits {event, args} to the client with an acknowledgement and reports what came back as
  // "answered" [args] or "answered" {error}.
  socket.on('ask', ({ event, args, timeout }, ack) => {
    socket.timeout(timeout ?? 2000).emit(event, ...(args ?? []), (error, ...reply) => {
      socket.emit('answered', error ? { error: error.message } : reply);
    });
    ack?.();
  });
  // Emits an event with the given arguments.
  socket.on('say', (event, ...args) => {
    const ack = typeof args.at(-1) === 'function' ? args.pop() : undefined;
    socket.emit(event, ...args);
    ack?.();
  });
  // Emits the event with one text argument of the given length, as an oversized change would.
  socket.on('say-long', (event, length, ack) => {
    socket.emit(event, 'x'.repeat(length));
    if (typeof ack === 'function') ack();
  });
  // Emits the event with a binary attachment (a BINARY_EVENT packet and a binary frame).
  socket.on('say-binary', (event, ack) => {
    socket.emit(event, Buffer.from([1, 2, 3]));
    if (typeof ack === 'function') ack();
  });
  socket.on('disconnect-me', () => { socket.disconnect(true); });
  // Ends the TCP connection with no closing handshake, as a dropped network does.
  socket.on('drop-me', () => { socket.request.socket.destroy(); });
  // Stops the heartbeat of this connection: no more pings, and no time-out on the server's side.
  socket.on('stop-pings', (ack) => {
    const { conn } = socket;
    if (!('pingIntervalTimer' in conn) || !('pingTimeoutTimer' in conn)) {
      ack?.({ error: 'this engine.io keeps its heartbeat elsewhere' });
      return;
    }
    clearTimeout(conn.pingIntervalTimer);
    clearTimeout(conn.pingTimeoutTimer);
    conn.schedulePing = () => {};
    ack?.({ ok: true });
  });
  // What the server knows: the handshake's credentials, its heartbeat and earlier disconnections.
  socket.on('seen', (ack) => {
    ack?.({
      auth: socket.handshake.auth,
      transport: socket.conn.transport.name,
      pingInterval: options.pingInterval,
      disconnects: seen.disconnects,
    });
  });
});

server.on('error', (error) => {
  process.stderr.write(`cannot listen: ${error.message}\n`);
  process.exit(1);
});
server.listen(options.port, HOST, () => {
  process.stdout.write(`LISTENING ${server.address().port}\n`);
});
