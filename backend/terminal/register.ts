// Puts the stand-in terminal into the demo shop's card gateways, as the settings page would write
// it: signed in as the shop's owner, through the back-end's own row rules. Run again, it updates the
// same gateway with the terminal's new address.
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';

export const STAND_IN_GATEWAY_NAME = 'Counter terminal (stand-in)';

export interface Registration {
  backendUrl: string;
  anonKey: string;
  email: string;
  password: string;
  host: string;
  port: number;
  terminalId: string;
  relayUrl: string;
  relayKey: string;
}

export async function registerStandInGateway(r: Registration): Promise<{ shopId: string; gatewayId: string }> {
  const client = createClient(r.backendUrl, r.anonKey, {
    db: { schema: 'pos' },
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket as never },
  });
  const signIn = await client.auth.signInWithPassword({ email: r.email, password: r.password });
  if (signIn.error) throw new Error(`sign-in as ${r.email} failed: ${signIn.error.message}`);
  const profile = await client.from('user_profiles').select('active_shop_id').eq('id', signIn.data.user.id).maybeSingle();
  let shopId = (profile.data as { active_shop_id?: string } | null)?.active_shop_id ?? null;
  if (!shopId) {
    const shops = await client.from('shops').select('id').order('created_at').limit(1);
    shopId = (shops.data as { id: string }[] | null)?.[0]?.id ?? null;
  }
  if (!shopId) throw new Error(`${r.email} has no shop`);
  const config = {
    useDirectConnection: true,
    terminalIp: r.host,
    terminalPort: r.port,
    terminalId: r.terminalId,
    merchantId: 'HALVORINE-DEMO',
    relayUrl: r.relayUrl,
    apiKey: r.relayKey,
  };
  const now = new Date().toISOString();
  const found = await client
    .from('payment_gateways')
    .select('id')
    .eq('shop_id', shopId)
    .eq('provider', 'worldpay_nexo')
    .eq('display_name', STAND_IN_GATEWAY_NAME)
    .limit(1);
  if (found.error) throw new Error(`reading the gateways failed: ${found.error.message}`);
  const existing = (found.data as { id: string }[])[0];
  if (existing) {
    const up = await client.from('payment_gateways').update({ config, enabled: true, updated_at: now }).eq('id', existing.id);
    if (up.error) throw new Error(`updating the gateway failed: ${up.error.message}`);
    return { shopId, gatewayId: existing.id };
  }
  const count = await client.from('payment_gateways').select('id', { count: 'exact', head: true }).eq('shop_id', shopId);
  const ins = await client
    .from('payment_gateways')
    .insert({
      shop_id: shopId,
      provider: 'worldpay_nexo',
      display_name: STAND_IN_GATEWAY_NAME,
      enabled: true,
      sort_order: count.count ?? 0,
      config,
      updated_at: now,
    })
    .select('id')
    .single();
  if (ins.error) throw new Error(`adding the gateway failed: ${ins.error.message}`);
  return { shopId, gatewayId: (ins.data as { id: string }).id };
}
