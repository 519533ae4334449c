// Small HTTP helpers over Node's own http module: body reading, JSON answers and a path router.

const MAX_BODY = 16 * 1024 * 1024;

export function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(new HttpError(413, { message: 'BODY_TOO_LARGE' }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// A failure answer thrown by a handler: status plus JSON body (or none).
export class HttpError extends Error {
  constructor(status, body, headers = {}) {
    super(`HTTP ${status}`);
    this.status = status;
    this.body = body;
    this.headers = headers;
  }
}

// The back end's error body: {"message": CODE, "values": [...]}.
export function fail(status, code, values) {
  const body = { message: code };
  if (values !== undefined) body.values = values;
  return new HttpError(status, body);
}

export function sendJson(res, status, value, headers = {}) {
  const text = value === undefined ? '' : JSON.stringify(value);
  res.writeHead(status, {
    ...(text ? { 'Content-Type': 'application/json; charset=utf-8' } : {}),
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(text);
}

export function sendText(res, status, text, contentType = 'text/plain; charset=utf-8', headers = {}) {
  res.writeHead(status, {
    'Content-Type': contentType,
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(text);
}

// Parses a JSON request body; an empty body is undefined, a malformed one a 400.
export function parseJsonBody(buffer) {
  if (!buffer || buffer.length === 0) return undefined;
  try {
    return JSON.parse(buffer.toString('utf8'));
  } catch {
    throw fail(400, 'INVALID_JSON');
  }
}

// Routes are "METHOD /path/:param/..." patterns; params are handed to the handler as strings.
export class Router {
  constructor() {
    this.routes = [];
  }

  add(method, pattern, handler) {
    const names = [];
    const source = pattern.split('/').map((part) => {
      if (part.startsWith(':')) {
        names.push(part.slice(1));
        return '([^/]+)';
      }
      return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    }).join('/');
    this.routes.push({ method, regex: new RegExp(`^${source}$`), names, handler });
    return this;
  }

  // The handler and params for a request, or {allowed} listing the methods of a known path.
  match(method, path) {
    const allowed = [];
    for (const route of this.routes) {
      const found = route.regex.exec(path);
      if (!found) continue;
      if (route.method !== method) {
        allowed.push(route.method);
        continue;
      }
      const params = {};
      route.names.forEach((name, index) => { params[name] = decodeURIComponent(found[index + 1]); });
      return { handler: route.handler, params };
    }
    return { allowed };
  }
}
