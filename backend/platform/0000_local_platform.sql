-- What the hosted platform provides before any project migration runs: the request roles, the
-- auth schema with its claim helpers, and the tables behind sign-in, storage, realtime and mail.
-- Applied only to the local back-end; a hosted project already has its own.

-- Roles belong to the whole server, so several databases being set up at once may race to create them.
do $$
declare
  r text;
begin
  foreach r in array array['anon', 'authenticated', 'service_role'] loop
    if not exists (select 1 from pg_roles where rolname = r) then
      begin
        execute format('create role %I nologin noinherit', r);
      exception when duplicate_object or unique_violation then
        null;
      end;
    end if;
  end loop;
  if not (select rolbypassrls from pg_roles where rolname = 'service_role') then
    alter role service_role bypassrls;
  end if;
end $$;

create schema if not exists auth;

create or replace function auth.jwt() returns jsonb
language sql stable as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb;
$$;

create or replace function auth.uid() returns uuid
language sql stable as $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid;
$$;

create or replace function auth.role() returns text
language sql stable as $$
  select nullif(auth.jwt() ->> 'role', '');
$$;

grant usage on schema auth to anon, authenticated, service_role;
grant execute on all functions in schema auth to anon, authenticated, service_role;

create table if not exists auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null unique,
  encrypted_password text,
  email_confirmed_at timestamptz,
  raw_user_meta_data jsonb not null default '{}'::jsonb,
  raw_app_meta_data jsonb not null default '{"provider":"email","providers":["email"]}'::jsonb,
  new_email text,
  last_sign_in_at timestamptz,
  confirmation_sent_at timestamptz,
  recovery_sent_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  aal text not null default 'aal1',
  amr jsonb not null default '[]'::jsonb,
  factor_id uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists auth.refresh_tokens (
  token_hash text primary key,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  revoked_at timestamptz,
  created_at timestamptz not null default now()
);

create table if not exists auth.mfa_factors (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  friendly_name text,
  factor_type text not null default 'totp',
  status text not null default 'unverified',
  secret text not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists auth.mfa_challenges (
  id uuid primary key default gen_random_uuid(),
  factor_id uuid not null references auth.mfa_factors (id) on delete cascade,
  created_at timestamptz not null default now(),
  verified_at timestamptz
);

-- One-time tokens of e-mailed links and codes (sign-up, magic link, recovery, e-mail change)
-- and the authorisation codes of the PKCE flow; only hashes of what the links and codes carry are kept.
create table if not exists auth.one_time_tokens (
  token_hash text primary key,
  otp_hash text,
  user_id uuid not null references auth.users (id) on delete cascade,
  token_type text not null,
  redirect_to text,
  code_challenge text,
  code_challenge_method text,
  created_at timestamptz not null default now(),
  used_at timestamptz
);

create table if not exists auth.flow_state (
  auth_code_hash text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  code_challenge text not null,
  code_challenge_method text not null,
  authentication_method text not null,
  created_at timestamptz not null default now(),
  used_at timestamptz
);

revoke all on all tables in schema auth from anon, authenticated;

-- Mail that the back-end and the web service would send, captured instead of relayed.
create schema if not exists mail;
create table if not exists mail.outbox (
  id uuid primary key default gen_random_uuid(),
  created_at timestamptz not null default now(),
  kind text not null,
  to_address text not null,
  from_address text,
  from_name text,
  subject text,
  html text,
  shop_id uuid,
  purpose text,
  link text,
  file_name text
);
revoke all on all tables in schema mail from anon, authenticated;

-- Stored files of the storage buckets (the bytes live in the data folder).
create schema if not exists storage;
create table if not exists storage.objects (
  bucket_id text not null,
  name text not null,
  owner uuid,
  shop_id uuid,
  content_type text,
  size bigint,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  primary key (bucket_id, name)
);
revoke all on all tables in schema storage from anon, authenticated;

-- Row changes captured for realtime subscribers while a request runs; the server drains the rows
-- of its own transaction before committing.
create schema if not exists realtime;
create table if not exists realtime.changes (
  id bigserial primary key,
  txid bigint not null default txid_current(),
  schema_name text not null,
  table_name text not null,
  change_type text not null,
  record jsonb,
  old_record jsonb,
  committed_at timestamptz not null default now()
);

create or replace function realtime.capture() returns trigger
language plpgsql security definer set search_path = realtime, pg_temp as $$
begin
  if coalesce(current_setting('halvorine.capture_changes', true), '') <> 'on' then
    return null;
  end if;
  insert into realtime.changes (schema_name, table_name, change_type, record, old_record)
  values (tg_table_schema, tg_table_name, tg_op,
          case when tg_op = 'DELETE' then null else to_jsonb(new) end,
          case when tg_op = 'INSERT' then null else to_jsonb(old) end);
  return null;
end $$;
revoke all on all tables in schema realtime from anon, authenticated;
