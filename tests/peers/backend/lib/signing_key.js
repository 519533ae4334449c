// The provider's RS256 signing key, fresh at every start; generated off the main thread so that
// it is ready by the time the provider's modules have loaded.
import { generateKeyPair } from 'node:crypto';
import { promisify } from 'node:util';

export async function generateSigningKey() {
  const { privateKey } = await promisify(generateKeyPair)('rsa', { modulusLength: 2048 });
  return { ...privateKey.export({ format: 'jwk' }), kid: 'peer-signing-key', use: 'sig', alg: 'RS256' };
}
