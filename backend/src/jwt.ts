// Access tokens and API keys: HS256 tokens signed with the installation secret.
import { SignJWT, jwtVerify, errors } from 'jose';

export interface Claims {
  sub?: string;
  role: 'anon' | 'authenticated' | 'service_role';
  email?: string;
  aal?: 'aal1' | 'aal2';
  amr?: { method: string; timestamp: number }[];
  session_id?: string;
  exp?: number;
  iat?: number;
  [key: string]: unknown;
}

export const ISSUER = 'halvorine-local';

// Verified tokens kept so that a client's requests do not check the same signature again and again.
const VERIFIED_CACHE_SIZE = 1000;

export class Tokens {
  private readonly key: Uint8Array;
  /** Exact token text → its verified claims. */
  private readonly verified = new Map<string, Claims & { exp: number }>();

  constructor(
    secret: string,
    private readonly now: () => number = Date.now,
  ) {
    this.key = new TextEncoder().encode(secret);
  }

  async sign(claims: Record<string, unknown>, lifetimeSeconds: number): Promise<string> {
    const now = Math.floor(this.now() / 1000);
    return new SignJWT({ ...claims })
      .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
      .setIssuer(ISSUER)
      .setIssuedAt(now)
      .setExpirationTime(now + lifetimeSeconds)
      .sign(this.key);
  }

  /**
   * A token for a signed storage address: it names one object and carries no role, so it never
   * passes as an access token.
   */
  async signObject(url: string, lifetimeSeconds: number): Promise<string> {
    return this.sign({ url, purpose: 'storage_object' }, lifetimeSeconds);
  }

  /** The object a signed-address token names, or null when it is invalid or expired. */
  async verifyObject(token: string): Promise<string | null> {
    try {
      const { payload } = await jwtVerify(token, this.key, {
        algorithms: ['HS256'],
        issuer: ISSUER,
        currentDate: new Date(Math.floor(this.now() / 1000) * 1000),
      });
      if (typeof payload.exp !== 'number' || payload.purpose !== 'storage_object' || 'role' in payload) return null;
      return typeof payload.url === 'string' ? payload.url : null;
    } catch {
      return null;
    }
  }

  /** The claims of a valid token, or the reason it is refused. */
  async verify(token: string): Promise<{ claims: Claims } | { error: 'expired' | 'invalid' }> {
    const seconds = Math.floor(this.now() / 1000);
    const known = this.verified.get(token);
    if (known) {
      // The same expiry rule as a full check: a token is refused from its expiry second on.
      if (known.exp > seconds) return { claims: structuredClone(known) };
      this.verified.delete(token);
      return { error: 'expired' };
    }
    try {
      const { payload } = await jwtVerify(token, this.key, {
        algorithms: ['HS256'],
        issuer: ISSUER,
        currentDate: new Date(seconds * 1000),
      });
      // A token without an expiry would be good for ever: it is refused as an expired one is.
      if (typeof payload.exp !== 'number') return { error: 'expired' };
      const role = payload.role;
      if (role !== 'anon' && role !== 'authenticated' && role !== 'service_role') return { error: 'invalid' };
      const claims = payload as Claims & { exp: number };
      if (this.verified.size >= VERIFIED_CACHE_SIZE) this.verified.delete(this.verified.keys().next().value!);
      this.verified.set(token, structuredClone(claims));
      return { claims };
    } catch (err) {
      if (err instanceof errors.JWTExpired) return { error: 'expired' };
      return { error: 'invalid' };
    }
  }

  /** A long-lived key for a role; the same secret always gives the same key. */
  private roleKey(role: 'anon' | 'service_role'): Promise<string> {
    const issued = 1767225600; // 2026-01-01
    return new SignJWT({ role, ref: 'local' })
      .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
      .setIssuer(ISSUER)
      .setIssuedAt(issued)
      .setExpirationTime(issued + 20 * 365 * 24 * 3600)
      .sign(this.key);
  }

  anonKey(): Promise<string> {
    return this.roleKey('anon');
  }

  serviceKey(): Promise<string> {
    return this.roleKey('service_role');
  }
}
