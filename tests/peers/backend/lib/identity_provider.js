// The OpenID Connect provider: oidc-provider with the application's public client, the test accounts
// of the state, PKCE always required, refresh tokens for offline access, and end-session.
import { randomBytes } from 'node:crypto';
import Provider from 'oidc-provider';
import MemoryAdapter from 'oidc-provider/lib/adapters/memory_adapter.js';

export const REALM_PATH = '/realms/kordavel';
export const CLIENT_ID = 'kordavel-app';
export const SCOPES = ['openid', 'profile', 'email', 'offline_access', 'norvane.identity_api'];

const PROFILE_CLAIMS = ['name', 'preferred_username', 'given_name', 'family_name'];


function claimsOf(account) {
  const claims = { sub: account.sub, preferred_username: account.username };
  if (account.name) claims.name = account.name;
  if (account.given_name) claims.given_name = account.given_name;
  if (account.family_name) claims.family_name = account.family_name;
  if (account.email) {
    claims.email = account.email;
    claims.email_verified = true;
  }
  return claims;
}

export function escapeHtml(text) {
  return String(text ?? '').replace(/[&<>"']/g, (c) => ({
    '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;',
  })[c]);
}

function page(title, body) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${title}</title></head>`
    + `<body><h1>${title}</h1>${body}</body></html>`;
}

export function createIdentityProvider({
  base, state, options, signingKey, cookieKeys, providerStore,
}) {
  const issuer = `${base}${REALM_PATH}`;

  const configuration = {
    clients: [{
      client_id: CLIENT_ID,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      // Native client: the loopback redirect matches on any port.
      redirect_uris: ['http://127.0.0.1', 'http://127.0.0.1/'],
      post_logout_redirect_uris: ['http://127.0.0.1', 'http://127.0.0.1/'],
    }],
    jwks: { keys: [signingKey] },
    // The provider's own in-memory storage, or one the peer writes out to keep across a restart.
    ...(providerStore ? { adapter: (model) => new MemoryAdapter(model, providerStore) } : {}),
    cookies: { keys: cookieKeys ?? [randomBytes(32).toString('hex')] },
    pkce: { required: () => true },
    scopes: SCOPES,
    claims: {
      openid: ['sub'],
      profile: PROFILE_CLAIMS,
      email: ['email', 'email_verified'],
    },
    // The identity token carries the profile claims too, not only the user-info answer.
    conformIdTokenClaims: false,
    features: {
      devInteractions: { enabled: false },
      revocation: { enabled: true },
      userinfo: { enabled: true },
      rpInitiatedLogout: {
        enabled: true,
        logoutSource: async (ctx, form) => {
          ctx.body = page('Sign out', `${form}<p>Sign out of Kordavel?</p>`
            + '<button type="submit" form="op.logoutForm" name="logout" value="yes">Sign out</button>');
        },
        postLogoutSuccessSource: async (ctx) => {
          ctx.body = page('Signed out', '<p>You are signed out.</p>');
        },
      },
    },
    ttl: {
      AccessToken: options.accessTokenTtl,
      IdToken: options.idTokenTtl,
      RefreshToken: options.refreshTokenTtl,
      AuthorizationCode: 60,
      Interaction: 600,
      Session: 14 * 24 * 3600,
      Grant: 14 * 24 * 3600,
    },
    // Refresh tokens outlive the browser session, as offline tokens do; the client revokes them on sign-out.
    expiresWithSession: async () => false,
    interactions: {
      url: async (ctx, interaction) => `${REALM_PATH}/interaction/${interaction.uid}`,
    },
    findAccount: async (ctx, sub) => {
      const account = state.accountBySub(sub);
      if (!account) return undefined;
      return { accountId: sub, claims: async () => claimsOf(account) };
    },
    renderError: async (ctx, out) => {
      ctx.type = 'html';
      ctx.body = page('Sign-in error', `<p id="error">${escapeHtml(out.error)}</p>`
        + `<p id="error_description">${escapeHtml(out.error_description)}</p>`);
    },
  };

  const provider = new Provider(issuer, configuration);
  provider.proxy = false;

  // Offline access needs a consent step in OpenID Connect; the application sends no "prompt", so the
  // peer adds "consent" (which the maker's client skips through the grant above) to keep refresh tokens.
  provider.use(async (ctx, next) => {
    if (ctx.path === '/auth' && (ctx.method === 'GET' || ctx.method === 'POST')) {
      const scope = String(ctx.query.scope ?? '');
      if (scope.split(' ').includes('offline_access') && ctx.query.prompt === undefined) {
        ctx.querystring = `${ctx.querystring}&prompt=consent`;
      }
    }
    await next();
  });

  provider.on('server_error', (ctx, error) => {
    process.stderr.write(`identity provider error: ${error?.stack ?? error}\n`);
  });

  const callback = provider.callback();

  return {
    provider,
    issuer,

    // Hands a request below the realm path to the provider, which sees the path without the prefix.
    handle(req, res) {
      req.originalUrl = req.url;
      req.baseUrl = REALM_PATH;
      req.url = req.url.slice(REALM_PATH.length) || '/';
      return callback(req, res);
    },

    // A valid access token for the account, as a sign-in would give (for the tests' control path).
    async issueAccessToken(sub) {
      const client = await provider.Client.find(CLIENT_ID);
      const token = new provider.AccessToken({
        accountId: sub, client, scope: 'openid offline_access', gty: 'authorization_code',
      });
      return token.save();
    },

    // The account of a valid access token of this provider, or undefined.
    async accountForAccessToken(value) {
      if (!value) return undefined;
      const token = await provider.AccessToken.find(value);
      if (!token || token.isExpired) return undefined;
      return state.accountBySub(token.accountId);
    },

    claimsOf,
    page,
  };
}
