// The realtime socket of the back end: the real Socket.IO server, WebSocket transport only, on the
// default path. The handshake carries {"token": <access token>}; the replication requests
// "sync:changes", "sync:head", "sync:pull", "sync:push" and "sync:delete" are acknowledged with
// {"ok": true, "data": ...} or {"ok": false, "status": <code>, "error": <text>}; the server sends
// "sync:changed", "company:reset" and "notification:new" to the members of the company.
import { Server } from 'socket.io';

const REQUESTS = {
  'sync:changes': (replication, account, payload) => replication.changes(account, payload),
  'sync:head': (replication, account, payload) => replication.head(account, payload),
  'sync:pull': (replication, account, payload) => replication.pull(account, payload),
  'sync:push': (replication, account, payload) => replication.push(account, payload),
  'sync:delete': (replication, account, payload) => replication.delete(account, payload),
};

function sleep(ms) {
  return new Promise((resolve) => { setTimeout(resolve, ms); });
}

function replyOf(error) {
  if (error?.status) return { ok: false, status: error.status, error: error.body?.message ?? error.body?.error ?? null };
  process.stderr.write(`realtime error: ${error?.stack ?? error}\n`);
  return { ok: false, status: 500, error: 'INTERNAL_ERROR' };
}

export function attachRealtime({
  server, idp, state, replication, failures, log, options,
}) {
  const io = new Server(server, {
    transports: ['websocket'],
    pingInterval: options.pingInterval,
    pingTimeout: options.pingTimeout,
    maxHttpBufferSize: 16 * 1024 * 1024,
  });

  io.use(async (socket, next) => {
    try {
      const token = socket.handshake.auth?.token;
      const account = typeof token === 'string' ? await idp.accountForAccessToken(token) : undefined;
      if (!account) {
        next(new Error('invalid_token'));
        return;
      }
      socket.data.token = token;
      socket.data.sub = account.sub;
      next();
    } catch (error) {
      next(error);
    }
  });

  io.on('connection', (socket) => {
    for (const [event, run] of Object.entries(REQUESTS)) {
      socket.on(event, async (payload, ack) => {
        const reply = typeof ack === 'function' ? ack : () => {};
        const entry = {
          method: 'EMIT', path: event, query: {}, authorization: null, contentType: null,
          body: payload ?? null, status: null, failure: null,
        };
        log.add(entry);
        const failure = failures.takeEvent(event);
        if (failure) entry.failure = failure.id;
        const answer = (value) => {
          entry.status = value.ok ? 200 : value.status;
          reply(value);
        };
        if (failure?.drop) {
          socket.request.socket.destroy();
          return;
        }
        if (failure?.disconnect) {
          socket.disconnect(true);
          return;
        }
        if (failure && !failure.afterWork && failure.delayMs) await sleep(failure.delayMs);
        if (failure && failure.ack !== undefined) {
          entry.status = null;
          reply(failure.ack);
          return;
        }
        if (failure?.status !== undefined) {
          answer({ ok: false, status: failure.status, error: failure.error ?? null });
          return;
        }
        // The token may have expired since the handshake: the device then refreshes it over REST.
        const account = await idp.accountForAccessToken(socket.data.token);
        if (!account) {
          answer({ ok: false, status: 401, error: 'invalid_token' });
          return;
        }
        let value;
        try {
          value = { ok: true, data: run(replication, account, payload ?? {}) };
        } catch (error) {
          value = replyOf(error);
        }
        if (failure?.noAck) return;
        if (failure?.padBytes && value.ok) value = { ...value, padding: 'x'.repeat(failure.padBytes) };
        // The change is already stored and announced; only its acknowledgement is late.
        if (failure?.afterWork && failure.delayMs) await sleep(failure.delayMs);
        answer(value);
      });
    }
  });

  function toMembers(companyId, event, payload) {
    for (const socket of io.of('/').sockets.values()) {
      if (state.membershipOf(companyId, socket.data.sub)) socket.emit(event, payload);
    }
  }

  replication.on('changed', ({
    company_id: companyId, table, latest_id: latestId, origin,
  }) => {
    toMembers(companyId, 'sync:changed', { table, latest_id: latestId, origin });
  });
  replication.on('reset', ({ company_id: companyId, epoch }) => {
    toMembers(companyId, 'company:reset', { company_id: companyId, epoch });
  });
  replication.on('announce', ({ company_id: companyId, event, payload }) => {
    toMembers(companyId, event, payload);
  });
  state.on('notification', (notification) => {
    toMembers(notification.company_id, 'notification:new', {
      id: notification.id,
      company_id: notification.company_id,
      type: notification.type ?? null,
      title: notification.title ?? null,
      body: notification.body ?? null,
      data: notification.data ?? null,
      read_at: notification.read_at ?? null,
      created_at: notification.created_at ?? null,
    });
  });

  return io;
}
