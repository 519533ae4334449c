// The replication paths over REST: the change feed and its head, pull by id, push and delete.
import { requireObject } from '../validation.js';

function queryObject(query) {
  return Object.fromEntries(query);
}

export function addSyncRoutes(router, { replication }) {
  router
    .add('GET', '/sync/changes', async (ctx) => ({
      status: 200, body: replication.changes(await ctx.account(), queryObject(ctx.query)),
    }))
    .add('GET', '/sync/changes/head', async (ctx) => ({
      status: 200, body: replication.head(await ctx.account(), queryObject(ctx.query)),
    }))
    .add('GET', '/sync/pull', async (ctx) => ({
      status: 200, body: replication.pull(await ctx.account(), queryObject(ctx.query)),
    }))
    .add('POST', '/sync/push', async (ctx) => {
      const account = await ctx.account();
      return { status: 200, body: replication.push(account, requireObject(ctx.body ?? {})) };
    })
    .add('POST', '/sync/delete', async (ctx) => {
      const account = await ctx.account();
      return { status: 200, body: replication.delete(account, requireObject(ctx.body ?? {})) };
    })
    .add('POST', '/sync/devices', async (ctx) => {
      const account = await ctx.account();
      return { status: 200, body: replication.deviceSeries(account, requireObject(ctx.body ?? {})) };
    });
}
