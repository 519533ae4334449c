// Test control: failure switches that make the next matching answers fail, the log of the requests
// received, and the in-memory data. Served below /__control/ on the loopback address only.
import { Router, fail, parseJsonBody, readBody, sendJson } from './http.js';
import { requireObject } from './validation.js';

export const CONTROL_PREFIX = '/__control';
const MAX_LOGGED = 1000;

function sleep(ms) {
  return new Promise((resolve) => { setTimeout(resolve, ms); });
}

export class Failures {
  constructor() {
    this.list = [];
    this.nextId = 1;
  }

  add(spec) {
    requireObject(spec);
    if (spec.event !== undefined) return this.addEvent(spec);
    if (typeof spec.path !== 'string' || !spec.path.startsWith('/')) throw fail(422, 'DATA_ERROR', ['path']);
    if (spec.method !== undefined && typeof spec.method !== 'string') throw fail(422, 'DATA_ERROR', ['method']);
    const times = spec.times ?? 1;
    if (!Number.isInteger(times) || times === 0 || times < -1) throw fail(422, 'DATA_ERROR', ['times']);
    const kinds = ['json', 'html', 'text'].filter((k) => spec[k] !== undefined);
    if (kinds.length > 1) throw fail(422, 'DATA_ERROR', ['json/html/text']);
    if (spec.html !== undefined && typeof spec.html !== 'string') throw fail(422, 'DATA_ERROR', ['html']);
    if (spec.text !== undefined && typeof spec.text !== 'string') throw fail(422, 'DATA_ERROR', ['text']);
    const delayMs = spec.delayMs ?? 0;
    if (!Number.isInteger(delayMs) || delayMs < 0) throw fail(422, 'DATA_ERROR', ['delayMs']);
    if (spec.status !== undefined && (!Number.isInteger(spec.status) || spec.status < 100 || spec.status > 599)) {
      throw fail(422, 'DATA_ERROR', ['status']);
    }
    const answers = spec.status !== undefined || kinds.length > 0 || spec.close === true;
    if (!answers && delayMs === 0) throw fail(422, 'DATA_ERROR', ['status']);
    if (spec.afterWork !== undefined && typeof spec.afterWork !== 'boolean') throw fail(422, 'DATA_ERROR', ['afterWork']);
    // After the work only a wait or a dropped connection can follow: the real answer was made.
    if (spec.afterWork && (spec.status !== undefined || kinds.length > 0 || (!delayMs && !spec.close))) {
      throw fail(422, 'DATA_ERROR', ['afterWork']);
    }
    const failure = {
      id: this.nextId,
      method: spec.method?.toUpperCase(),
      path: spec.path,
      times,
      status: spec.status ?? (answers ? 500 : undefined),
      json: spec.json,
      html: spec.html,
      text: spec.text,
      headers: spec.headers ?? {},
      delayMs,
      close: spec.close === true,
      afterWork: spec.afterWork === true,
      hits: 0,
    };
    if (failure.afterWork) failure.status = undefined;
    this.nextId += 1;
    this.list.push(failure);
    return failure;
  }

  // Once the real path has answered: waits, then sends that answer or drops the connection.
  static async applyAfterWork(failure, res, send) {
    if (failure.delayMs) await sleep(failure.delayMs);
    if (failure.close) {
      res.socket?.destroy();
      return;
    }
    send();
  }

  // A switch for a request of the realtime socket: {event, times, status, error, noAck, delayMs,
  // afterWork, drop, disconnect, ack, padBytes}; `ack` is acknowledged exactly as given (any JSON
  // value); `padBytes` acknowledges the real answer with a "padding" member of that many
  // characters, as a page of large records would be.
  addEvent(spec) {
    if (typeof spec.event !== 'string' || !spec.event) throw fail(422, 'DATA_ERROR', ['event']);
    const times = spec.times ?? 1;
    if (!Number.isInteger(times) || times === 0 || times < -1) throw fail(422, 'DATA_ERROR', ['times']);
    const delayMs = spec.delayMs ?? 0;
    if (!Number.isInteger(delayMs) || delayMs < 0) throw fail(422, 'DATA_ERROR', ['delayMs']);
    if (spec.status !== undefined && (!Number.isInteger(spec.status) || spec.status < 100 || spec.status > 599)) {
      throw fail(422, 'DATA_ERROR', ['status']);
    }
    const flags = ['noAck', 'afterWork', 'drop', 'disconnect'];
    for (const flag of flags) {
      if (spec[flag] !== undefined && typeof spec[flag] !== 'boolean') throw fail(422, 'DATA_ERROR', [flag]);
    }
    if (spec.padBytes !== undefined && (!Number.isInteger(spec.padBytes) || spec.padBytes < 1)) {
      throw fail(422, 'DATA_ERROR', ['padBytes']);
    }
    const answers = spec.status !== undefined || spec.ack !== undefined || spec.padBytes !== undefined
      || flags.some((flag) => spec[flag]);
    if (!answers && delayMs === 0) throw fail(422, 'DATA_ERROR', ['status']);
    if (spec.afterWork && !delayMs) throw fail(422, 'DATA_ERROR', ['delayMs']);
    const failure = {
      id: this.nextId,
      event: spec.event,
      times,
      status: spec.status,
      error: spec.error ?? null,
      delayMs,
      noAck: spec.noAck === true,
      afterWork: spec.afterWork === true,
      drop: spec.drop === true,
      disconnect: spec.disconnect === true,
      ack: spec.ack,
      padBytes: spec.padBytes,
      hits: 0,
    };
    this.nextId += 1;
    this.list.push(failure);
    return failure;
  }

  // The first switch for this request, counted as used; a path ending in "*" matches by prefix.
  take(method, path) {
    return this.takeWhere((f) => f.path !== undefined && (!f.method || f.method === method)
      && (f.path.endsWith('*') ? path.startsWith(f.path.slice(0, -1)) : f.path === path));
  }

  takeEvent(event) {
    return this.takeWhere((f) => f.event === event);
  }

  takeWhere(matches) {
    const index = this.list.findIndex(matches);
    if (index < 0) return undefined;
    const failure = this.list[index];
    failure.hits += 1;
    if (failure.times > 0) {
      failure.times -= 1;
      if (failure.times === 0) this.list.splice(index, 1);
    }
    return failure;
  }

  clear() {
    this.list = [];
  }

  // Answers with the switch; returns false when the real answer should follow (a delay alone).
  static async apply(failure, res) {
    if (failure.delayMs) await sleep(failure.delayMs);
    if (failure.close) {
      res.socket?.destroy();
      return true;
    }
    if (failure.status === undefined) return false;
    let body = '';
    let type;
    if (failure.json !== undefined) {
      body = JSON.stringify(failure.json);
      type = 'application/json; charset=utf-8';
    } else if (failure.html !== undefined) {
      body = failure.html;
      type = 'text/html; charset=utf-8';
    } else if (failure.text !== undefined) {
      body = failure.text;
      type = 'text/plain; charset=utf-8';
    }
    res.writeHead(failure.status, {
      ...(type ? { 'Content-Type': type } : {}),
      'Content-Length': Buffer.byteLength(body),
      'Cache-Control': 'no-store',
      ...failure.headers,
    });
    res.end(body);
    return true;
  }
}

export class RequestLog {
  constructor() {
    this.entries = [];
  }

  add(entry) {
    this.entries.push(entry);
    if (this.entries.length > MAX_LOGGED) this.entries.shift();
  }

  clear() {
    this.entries = [];
  }
}

export function createControl({
  state, failures, log, replication, idp,
}) {
  const router = new Router()
    .add('GET', '/failures', () => ({ status: 200, body: failures.list }))
    .add('POST', '/failures', ({ body }) => {
      const specs = Array.isArray(body) ? body : [body];
      return { status: 201, body: specs.map((spec) => failures.add(spec)) };
    })
    .add('DELETE', '/failures', () => {
      failures.clear();
      return { status: 204 };
    })
    .add('GET', '/requests', () => ({ status: 200, body: log.entries }))
    .add('DELETE', '/requests', () => {
      log.clear();
      return { status: 204 };
    })
    .add('GET', '/state', () => ({ status: 200, body: state.snapshot() }))
    .add('PUT', '/state', ({ body }) => {
      state.replace(requireObject(body));
      replication.clear();
      return { status: 200, body: state.snapshot() };
    })
    .add('GET', '/replication', () => ({ status: 200, body: replication.snapshot() }))
    // Rows as another device would have pushed them: {company_id, table, rows}.
    .add('POST', '/replication/rows', ({ body }) => {
      requireObject(body);
      if (!Array.isArray(body.rows)) throw fail(422, 'DATA_ERROR', ['rows']);
      return { status: 201, body: { ids: replication.seed(body.company_id, body.table, body.rows, body.origin) } };
    })
    // An event of the realtime socket sent as it stands to the members of a company:
    // {company_id, event, payload} (malformed payloads included).
    .add('POST', '/realtime/emit', ({ body }) => {
      requireObject(body);
      if (!Number.isInteger(body.company_id)) throw fail(422, 'DATA_ERROR', ['company_id']);
      if (typeof body.event !== 'string' || !body.event) throw fail(422, 'DATA_ERROR', ['event']);
      replication.emit('announce', { company_id: body.company_id, event: body.event, payload: body.payload ?? null });
      return { status: 202, body: {} };
    })
    // An access token for an account, without the sign-in pages: {sub}.
    .add('POST', '/tokens', async ({ body }) => {
      requireObject(body);
      if (!state.accountBySub(body.sub)) throw fail(404, 'ACCOUNT_NOT_FOUND');
      return { status: 201, body: { access_token: await idp.issueAccessToken(body.sub) } };
    })
    .add('POST', '/notifications', ({ body }) => {
      const specs = Array.isArray(body) ? body : [body];
      const created = specs.map((spec) => {
        requireObject(spec);
        if (!Number.isInteger(spec.company_id)) throw fail(422, 'DATA_ERROR', ['company_id']);
        return state.addNotification(spec);
      });
      return { status: 201, body: created };
    });

  return {
    handles(path) {
      return path === CONTROL_PREFIX || path.startsWith(`${CONTROL_PREFIX}/`);
    },

    async handle(req, res, path) {
      try {
        const found = router.match(req.method, path.slice(CONTROL_PREFIX.length) || '/');
        if (!found.handler) throw fail(found.allowed.length ? 405 : 404, 'CONTROL_PATH_UNKNOWN');
        const body = parseJsonBody(await readBody(req));
        const answer = await found.handler({ body });
        sendJson(res, answer.status, answer.body);
      } catch (error) {
        if (error.status) sendJson(res, error.status, error.body, error.headers);
        else sendJson(res, 500, { message: String(error?.message ?? error) });
      }
    },
  };
}
