// The company's notification feed: pages newest first, marking read, and device-token removal.
import { fail } from '../http.js';
import { requireObject } from '../validation.js';

function integerQuery(query, key, fallback) {
  const text = query.get(key);
  if (text === null) return fallback;
  if (!/^\d+$/.test(text)) throw fail(422, 'DATA_ERROR', [key]);
  return Number(text);
}

function notificationJson(n) {
  return {
    id: n.id,
    company_id: n.company_id,
    type: n.type ?? null,
    title: n.title ?? null,
    body: n.body ?? null,
    data: n.data ?? null,
    read_at: n.read_at ?? null,
    created_at: n.created_at ?? null,
  };
}

function newestFirst(a, b) {
  const at = Date.parse(a.created_at ?? '') || 0;
  const bt = Date.parse(b.created_at ?? '') || 0;
  return bt - at || b.id - a.id;
}

export function addNotificationRoutes(router, { state }) {
  async function membersCompany(ctx, companyId) {
    const account = await ctx.account();
    if (!state.company(companyId) || !state.membershipOf(companyId, account.sub)) {
      throw fail(403, 'NOT_A_COMPANY_MEMBER');
    }
    return account;
  }

  router
    .add('GET', '/notifications', async (ctx) => {
      const companyId = integerQuery(ctx.query, 'company_id', undefined);
      if (companyId === undefined) throw fail(422, 'DATA_ERROR', ['company_id']);
      await membersCompany(ctx, companyId);
      const page = integerQuery(ctx.query, 'page', 0);
      const pageSize = Math.min(Math.max(integerQuery(ctx.query, 'page_size', 30), 1), 200);
      const unreadOnly = ctx.query.get('unread_only') === 'true';
      const all = state.notifications.filter((n) => n.company_id === companyId).sort(newestFirst);
      const listed = unreadOnly ? all.filter((n) => !n.read_at) : all;
      return {
        status: 200,
        body: {
          items: listed.slice(page * pageSize, (page + 1) * pageSize).map(notificationJson),
          total: listed.length,
          unread: all.filter((n) => !n.read_at).length,
          page,
          page_size: pageSize,
        },
      };
    })
    .add('POST', '/notifications/read', async (ctx) => {
      const body = requireObject(ctx.body);
      if (!Number.isInteger(body.company_id)) throw fail(422, 'DATA_ERROR', ['company_id']);
      await membersCompany(ctx, body.company_id);
      const ids = body.ids ?? null;
      if (ids !== null && (!Array.isArray(ids) || ids.some((id) => !Number.isInteger(id)))) {
        throw fail(422, 'DATA_ERROR', ['ids']);
      }
      const now = new Date().toISOString();
      let updated = 0;
      for (const n of state.notifications) {
        if (n.company_id !== body.company_id || n.read_at) continue;
        if (ids !== null && !ids.includes(n.id)) continue;
        n.read_at = now;
        updated += 1;
      }
      return { status: 200, body: { updated } };
    })
    .add('POST', '/notifications/devices/remove', async (ctx) => {
      const account = await ctx.account();
      const body = requireObject(ctx.body);
      if (typeof body.token !== 'string' || !body.token) throw fail(422, 'DATA_ERROR', ['token']);
      const before = state.devices.length;
      state.devices = state.devices.filter((d) => !(d.user_id === account.sub && d.token === body.token));
      return { status: 200, body: { removed: before - state.devices.length } };
    });
}
