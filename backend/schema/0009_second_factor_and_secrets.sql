-- Two rules of sign-in that the rows themselves must keep, on the hosted project as here:
--
-- 1. A user who has a verified second factor reaches shop data only from a session that passed it
--    (assurance level aal2). A password-only session of such a user sees no rows and writes none,
--    through the tables, the views and the stock procedures alike. Users without a factor are
--    unaffected.
-- 2. Secrets that the shop writes (the mail server password, the secret fields of a payment
--    gateway's configuration) are never read back by anyone signed in to the shop. They are moved
--    out of the readable row as they are written, into a table outside the exposed schema; the row
--    keeps only whether one is set. The rows that the REST layer, a "return=representation" answer
--    and the realtime feed can see therefore never hold them, whatever the REST layer does with
--    "select=*" (column privileges would make the hosted REST layer refuse "select=*" outright).

-- ---------------------------------------------------------------------------------------------
-- 1. The second factor

-- True when the caller's session is at the second level, or when the caller has no verified factor.
-- Security definer because the factors table is not readable by signed-in users.
create or replace function pos.session_meets_mfa() returns boolean
language sql stable security definer set search_path = pos, pg_temp as $$
  select coalesce(auth.jwt() ->> 'aal', '') = 'aal2'
      or not exists (select 1 from auth.mfa_factors f where f.user_id = auth.uid() and f.status = 'verified');
$$;
revoke all on function pos.session_meets_mfa() from public;
grant execute on function pos.session_meets_mfa() to anon, authenticated, service_role;

-- The membership helpers answer "no shop" to a session that still owes its second factor, so that
-- the procedures that run with their owner's rights (stock changes) refuse it as the policies do.
create or replace function pos.member_shop_ids() returns setof uuid
language sql stable security definer set search_path = pos, pg_temp as $$
  select m.shop_id from pos.shop_members m where m.user_id = auth.uid() and pos.session_meets_mfa();
$$;

create or replace function pos.is_shop_member(p_shop_id uuid) returns boolean
language sql stable security definer set search_path = pos, pg_temp as $$
  select pos.session_meets_mfa()
     and exists (select 1 from pos.shop_members m where m.shop_id = p_shop_id and m.user_id = auth.uid());
$$;

create or replace function pos.is_platform_admin() returns boolean
language sql stable security definer set search_path = pos, pg_temp as $$
  select pos.session_meets_mfa()
     and exists (select 1 from pos.user_profiles p where p.id = auth.uid() and (p.is_super_admin or p.is_platform_owner));
$$;

-- Rules that name the caller directly (own shops, own membership, own profile) are covered by a
-- restrictive policy on every protected table: it is and-ed with whatever the other policies allow.
-- The check runs once per statement. Tables protected later by pos_private.protect_shop_table or
-- protect_platform_table are covered through the membership helpers above.
create or replace function pos_private.require_second_factor(p_table text) returns void
language plpgsql as $$
begin
  execute format('drop policy if exists second_factor_rows on pos.%I', p_table);
  execute format(
    'create policy second_factor_rows on pos.%I as restrictive for all to authenticated '
    'using ((select pos.session_meets_mfa())) with check ((select pos.session_meets_mfa()))', p_table);
end $$;

select pos_private.require_second_factor(c.relname::text)
  from pg_class c
  join pg_namespace n on n.oid = c.relnamespace
 where n.nspname = 'pos' and c.relkind in ('r', 'p') and c.relrowsecurity;

-- ---------------------------------------------------------------------------------------------
-- 2. Write-only secrets

-- The references are checked at commit: a secret is kept while its row is being written.
create table if not exists pos_private.shop_secrets (
  shop_id uuid primary key references pos.shop_settings (shop_id) on delete cascade on update cascade deferrable initially deferred,
  smtp_pass text,
  updated_at timestamptz not null default now()
);

create table if not exists pos_private.payment_gateway_secrets (
  gateway_id uuid primary key references pos.payment_gateways (id) on delete cascade deferrable initially deferred,
  secrets jsonb not null default '{}'::jsonb,
  updated_at timestamptz not null default now()
);

revoke all on all tables in schema pos_private from public, anon, authenticated;

alter table pos.shop_settings add column if not exists smtp_pass_set boolean not null default false;
alter table pos.payment_gateways add column if not exists config_secrets_set text[] not null default '{}';

-- The configuration fields of each provider that are secrets (the settings page shows them as
-- password fields). The till never reads them.
create or replace function pos_private.gateway_secret_keys(p_provider text) returns text[]
language sql immutable as $$
  select case p_provider
    when 'worldpay_nexo' then array['apiSecret']
    when 'adyen' then array['apiKey']
    else array[]::text[]
  end;
$$;

-- A written password replaces the kept one; an empty or missing one keeps it (the settings page
-- sends an empty field when the password is not being changed). The row itself never holds it.
create or replace function pos_private.keep_smtp_pass() returns trigger
language plpgsql security definer set search_path = pos_private, pg_temp as $$
begin
  if coalesce(new.smtp_pass, '') <> '' then
    insert into pos_private.shop_secrets (shop_id, smtp_pass) values (new.shop_id, new.smtp_pass)
    on conflict (shop_id) do update set smtp_pass = excluded.smtp_pass, updated_at = now();
  end if;
  new.smtp_pass := null;
  new.smtp_pass_set := exists (
    select 1 from pos_private.shop_secrets s where s.shop_id = new.shop_id and coalesce(s.smtp_pass, '') <> '');
  return new;
end $$;

drop trigger if exists keep_smtp_pass on pos.shop_settings;
create trigger keep_smtp_pass before insert or update on pos.shop_settings
  for each row execute function pos_private.keep_smtp_pass();

-- The same for a gateway's secret fields: written values replace the kept ones, empty or missing
-- ones keep them, and a change of provider (which starts a new configuration) drops them.
create or replace function pos_private.keep_gateway_secrets() returns trigger
language plpgsql security definer set search_path = pos_private, pg_temp as $$
declare
  k text;
  kept jsonb := '{}'::jsonb;
  written jsonb := '{}'::jsonb;
  config jsonb := coalesce(new.config, '{}'::jsonb);
begin
  if jsonb_typeof(config) <> 'object' then
    config := '{}'::jsonb;
  end if;
  if tg_op = 'UPDATE' and new.provider is not distinct from old.provider and new.id = old.id then
    select s.secrets into kept from pos_private.payment_gateway_secrets s where s.gateway_id = new.id;
    kept := coalesce(kept, '{}'::jsonb);
  end if;
  foreach k in array pos_private.gateway_secret_keys(new.provider) loop
    if coalesce(config ->> k, '') <> '' then
      written := written || jsonb_build_object(k, config -> k);
    end if;
  end loop;
  config := config - pos_private.gateway_secret_keys(new.provider);
  kept := kept || written;
  insert into pos_private.payment_gateway_secrets (gateway_id, secrets) values (new.id, kept)
  on conflict (gateway_id) do update set secrets = excluded.secrets, updated_at = now();
  new.config := config;
  new.config_secrets_set := array(select jsonb_object_keys(kept) order by 1);
  return new;
end $$;

drop trigger if exists keep_gateway_secrets on pos.payment_gateways;
create trigger keep_gateway_secrets before insert or update on pos.payment_gateways
  for each row execute function pos_private.keep_gateway_secrets();

-- Rows written before now: run them through the triggers once.
update pos.shop_settings set smtp_pass = smtp_pass where smtp_pass is not null;
update pos.payment_gateways set config = config
 where config ?| array['apiSecret', 'apiKey'];

-- The web service reads a shop's kept secrets with the service key; nobody signed in can.
create or replace function pos.shop_smtp_password(p_shop_id uuid) returns text
language sql stable security definer set search_path = pos_private, pg_temp as $$
  select s.smtp_pass from pos_private.shop_secrets s where s.shop_id = p_shop_id;
$$;
revoke all on function pos.shop_smtp_password(uuid) from public, anon, authenticated;
grant execute on function pos.shop_smtp_password(uuid) to service_role;

create or replace function pos.payment_gateway_secrets(p_gateway_id uuid) returns jsonb
language sql stable security definer set search_path = pos_private, pg_temp as $$
  select s.secrets from pos_private.payment_gateway_secrets s where s.gateway_id = p_gateway_id;
$$;
revoke all on function pos.payment_gateway_secrets(uuid) from public, anon, authenticated;
grant execute on function pos.payment_gateway_secrets(uuid) to service_role;
