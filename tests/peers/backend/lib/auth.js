// Bearer-token check of the back end's paths against the access tokens of the identity provider.
import { HttpError } from './http.js';

// A refused token answers 401 without a "message" member, as the back end does for an expired session.
function unauthorized(description) {
  return new HttpError(401, { error: 'invalid_token', error_description: description }, {
    'WWW-Authenticate': `Bearer error="invalid_token", error_description="${description}"`,
  });
}

export async function requireAccount(idp, req) {
  const header = req.headers.authorization ?? '';
  const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
  if (!match) throw unauthorized('missing bearer token');
  const account = await idp.accountForAccessToken(match[1]);
  if (!account) throw unauthorized('invalid or expired access token');
  return account;
}
