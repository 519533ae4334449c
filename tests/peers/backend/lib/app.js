// Dispatch of every request: control paths, failure switches, the identity provider under its realm
// path, its sign-in pages, and the back end's REST paths.
import { createControl, Failures, RequestLog } from './control.js';
import { createIdentityProvider, REALM_PATH } from './identity_provider.js';
import { createInteractions } from './interactions.js';
import { requireAccount } from './auth.js';
import {
  Router, fail, parseJsonBody, readBody, sendJson,
} from './http.js';
import { addIdentityRoutes } from './routes/identity.js';
import { addCompanyRoutes } from './routes/companies.js';
import { addNotificationRoutes } from './routes/notifications.js';
import { addSyncRoutes } from './routes/sync.js';
import { addTamsiraRoutes } from './routes/tamsira.js';
import { addAccountantRoutes } from './routes/accountant.js';
import { Replication } from './replication.js';

function isLoopback(address) {
  return address === '127.0.0.1' || address === '::ffff:127.0.0.1';
}

function bodyForLog(buffer, contentType) {
  if (!buffer?.length) return null;
  const text = buffer.toString('utf8');
  if (/json/i.test(contentType ?? '')) {
    try {
      return JSON.parse(text);
    } catch {
      return text;
    }
  }
  return text;
}

export function createApp({
  base, state, options, signingKey, cookieKeys, providerStore,
}) {
  const idp = createIdentityProvider({
    base, state, options, signingKey, cookieKeys, providerStore,
  });
  const interactions = createInteractions({ idp, state });
  const failures = new Failures();
  const log = new RequestLog();
  const replication = new Replication(state);
  const control = createControl({
    state, failures, log, replication, idp,
  });

  const api = new Router();
  const context = {
    state, idp, replication, base,
  };
  addIdentityRoutes(api, context);
  addCompanyRoutes(api, context);
  addNotificationRoutes(api, context);
  addSyncRoutes(api, context);
  addTamsiraRoutes(api, context);
  addAccountantRoutes(api, { ...context, options });

  async function serveApi(req, res, url, entry, afterWork) {
    const reply = (status, body, headers) => {
      if (afterWork) return Failures.applyAfterWork(afterWork, res, () => sendJson(res, status, body, headers));
      sendJson(res, status, body, headers);
      return undefined;
    };
    try {
      const found = api.match(req.method, url.pathname);
      if (!found.handler) {
        throw fail(found.allowed.length ? 405 : 404, found.allowed.length ? 'METHOD_NOT_ALLOWED' : 'ROUTE_NOT_FOUND');
      }
      const raw = await readBody(req);
      entry.body = bodyForLog(raw, req.headers['content-type']);
      let account;
      const ctx = {
        req,
        params: found.params,
        query: url.searchParams,
        body: parseJsonBody(raw),
        account: async () => {
          account ??= await requireAccount(idp, req);
          return account;
        },
      };
      const answer = await found.handler(ctx);
      if (answer.raw) {
        res.writeHead(answer.status, {
          'Content-Type': answer.contentType, 'Content-Length': answer.raw.length, 'Cache-Control': 'no-store',
        });
        res.end(answer.raw);
        return;
      }
      await reply(answer.status, answer.body);
    } catch (error) {
      if (error.status) {
        await reply(error.status, error.body, error.headers);
      } else {
        process.stderr.write(`back end error: ${error?.stack ?? error}\n`);
        await reply(500, { message: 'INTERNAL_ERROR' });
      }
    }
  }

  async function handle(req, res) {
    // Everything binds the loopback address only; this also keeps the control paths local.
    if (!isLoopback(req.socket.remoteAddress)) {
      res.writeHead(403).end();
      return;
    }
    const url = new URL(req.url, base);
    const path = url.pathname;
    if (control.handles(path)) {
      await control.handle(req, res, path);
      return;
    }

    const entry = {
      method: req.method,
      path,
      query: Object.fromEntries(url.searchParams),
      authorization: req.headers.authorization ?? null,
      contentType: req.headers['content-type'] ?? null,
      body: null,
      status: null,
      failure: null,
    };
    log.add(entry);
    res.on('finish', () => { entry.status = res.statusCode; });

    const failure = failures.take(req.method, path);
    if (failure) entry.failure = failure.id;
    if (failure && !failure.afterWork && await Failures.apply(failure, res)) return;

    if (interactions.handles(path)) {
      await interactions.handle(req, res, path);
    } else if (path === REALM_PATH || path.startsWith(`${REALM_PATH}/`)) {
      await idp.handle(req, res);
    } else {
      await serveApi(req, res, url, entry, failure?.afterWork ? failure : undefined);
    }
  }

  return {
    idp,
    state,
    replication,
    failures,
    log,
    handler(req, res) {
      handle(req, res).catch((error) => {
        process.stderr.write(`peer error: ${error?.stack ?? error}\n`);
        if (!res.headersSent) sendJson(res, 500, { message: 'INTERNAL_ERROR' });
        else res.destroy();
      });
    },
  };
}
