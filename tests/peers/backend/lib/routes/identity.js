// Account creation: POST /register (no token) creates the account at the identity provider together
// with its first company, owned by the new account.
import { fail } from '../http.js';
import {
  EMAIL_PATTERN, optionalText, passwordAcceptable, requireObject, requiredText,
} from '../validation.js';
import { companyFields, companyJson } from './companies.js';

export function addIdentityRoutes(router, { state }) {
  router.add('POST', '/register', async ({ body }) => {
    requireObject(body);
    const username = requiredText(body, 'username').trim();
    const email = requiredText(body, 'email').trim();
    const password = requiredText(body, 'password');
    const firstName = optionalText(body, 'first_name');
    const lastName = optionalText(body, 'last_name');
    if (!EMAIL_PATTERN.test(email)) throw fail(422, 'DATA_ERROR', ['email']);
    if (!passwordAcceptable(password)) throw fail(400, 'PASSWORD_FORMAT');
    if (state.accountByEmail(email)) throw fail(409, 'USER_EMAIL_DUPLICATED');
    if (state.accountByUsername(username)) throw fail(409, 'USER_NAME_DUPLICATED');
    const company = body.company === undefined || body.company === null ? {} : requireObject(body.company);
    const fields = companyFields(company, { creating: true });

    const account = state.addAccount({ username, email, password, first_name: firstName, last_name: lastName });
    const created = state.addCompany(fields);
    state.addMembership(created.id, account.sub, 'owner');
    return {
      status: 201,
      body: {
        user: { id: account.sub, username, email, first_name: firstName ?? null, last_name: lastName ?? null },
        company: companyJson(created),
      },
    };
  });
}
