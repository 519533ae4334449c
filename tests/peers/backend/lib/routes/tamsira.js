// The marketplace's category tree, for any signed-in account.
export function addTamsiraRoutes(router, { state }) {
  router.add('GET', '/tamsira/categories', async (ctx) => {
    await ctx.account();
    return { status: 200, body: state.tamsira_categories };
  });
}
