// The provider's sign-in pages, kept plain so that a test can sign in over HTTP without a browser:
// one HTML form with the fields "login" and "password", posted back as a form; the consent of the
// maker's own client is given without a page.
import { REALM_PATH, escapeHtml } from './identity_provider.js';
import { readBody, sendText } from './http.js';

export function createInteractions({ idp, state }) {
  const { provider } = idp;
  const prefix = `${REALM_PATH}/interaction/`;

  function loginPage(uid, { login = '', error = '' } = {}) {
    const action = `${prefix}${uid}/login`;
    return idp.page('Sign in to Kordavel',
      (error ? `<p id="error">${escapeHtml(error)}</p>` : '')
      + `<form id="login" method="post" action="${escapeHtml(action)}">`
      + `<input type="text" name="login" value="${escapeHtml(login)}" autofocus>`
      + '<input type="password" name="password" value="">'
      + '<button type="submit">Sign in</button>'
      + '</form>'
      + `<p><a id="abort" href="${escapeHtml(`${prefix}${uid}/abort`)}">Cancel</a></p>`);
  }

  // Every requested scope is granted to the account: the application is the maker's own client.
  async function grantFor(details, accountId) {
    let grant = details.grantId ? await provider.Grant.find(details.grantId) : undefined;
    if (!grant || grant.accountId !== accountId) {
      grant = new provider.Grant({ accountId, clientId: details.params.client_id });
    }
    if (details.params.scope) grant.addOIDCScope(details.params.scope);
    return grant.save();
  }

  return {
    handles(path) {
      return path.startsWith(prefix);
    },

    async handle(req, res, path) {
      const [uid, action = ''] = path.slice(prefix.length).split('/');
      let details;
      try {
        details = await provider.interactionDetails(req, res);
      } catch {
        sendText(res, 400, idp.page('Sign-in expired', '<p id="error">This sign-in has expired. Start again.</p>'),
          'text/html; charset=utf-8');
        return;
      }
      if (details.uid !== uid) {
        sendText(res, 400, idp.page('Sign-in expired', '<p id="error">Unknown sign-in.</p>'), 'text/html; charset=utf-8');
        return;
      }

      if (action === 'abort') {
        await provider.interactionFinished(req, res, {
          error: 'access_denied', error_description: 'End-User aborted interaction',
        }, { mergeWithLastSubmission: false });
        return;
      }

      if (action === 'login' && req.method === 'POST') {
        const form = new URLSearchParams((await readBody(req)).toString('utf8'));
        const account = state.accountByLogin(form.get('login'));
        if (!account || account.password !== form.get('password')) {
          sendText(res, 401, loginPage(uid, { login: form.get('login') ?? '', error: 'Invalid username or password.' }),
            'text/html; charset=utf-8');
          return;
        }
        const grantId = await grantFor(details, account.sub);
        await provider.interactionFinished(req, res, {
          login: { accountId: account.sub },
          consent: { grantId },
        }, { mergeWithLastSubmission: false });
        return;
      }

      if (action === '' && req.method === 'GET') {
        if (details.prompt.name === 'login' || !details.session?.accountId) {
          sendText(res, 200, loginPage(uid, { login: details.params.login_hint ?? '' }), 'text/html; charset=utf-8');
          return;
        }
        // Already signed in: only the consent is asked, and given at once.
        const grantId = await grantFor(details, details.session.accountId);
        await provider.interactionFinished(req, res, { consent: { grantId } }, { mergeWithLastSubmission: true });
        return;
      }

      sendText(res, 405, idp.page('Not allowed', ''), 'text/html; charset=utf-8');
    },
  };
}
