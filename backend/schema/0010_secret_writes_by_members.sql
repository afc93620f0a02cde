-- Kept secrets change only through a write the caller may make.
--
-- A secret is taken out of its row before the row is written, that is before the row policies and
-- the duplicate-key check have decided whether the row is written at all. An insert that named
-- another shop's gateway id under the caller's own shop, sent as "ignore duplicates", was never
-- written, yet replaced that gateway's kept secrets. The secret is now kept only when the caller is
-- a member of the row's shop and, for an existing gateway, of the shop that gateway belongs to.
-- The platform itself and the service key (no end-user role) are not limited.

create or replace function pos_private.may_keep_secret(p_shop_id uuid, p_existing_shop_id uuid) returns boolean
language sql stable security definer set search_path = pos, pg_temp as $$
  select coalesce(auth.role(), 'service_role') = 'service_role'
      or (pos.is_shop_member(p_shop_id) and (p_existing_shop_id is null or pos.is_shop_member(p_existing_shop_id)));
$$;

create or replace function pos_private.keep_smtp_pass() returns trigger
language plpgsql security definer set search_path = pos_private, pg_temp as $$
begin
  if coalesce(new.smtp_pass, '') <> '' and pos_private.may_keep_secret(new.shop_id, null) then
    insert into pos_private.shop_secrets (shop_id, smtp_pass) values (new.shop_id, new.smtp_pass)
    on conflict (shop_id) do update set smtp_pass = excluded.smtp_pass, updated_at = now();
  end if;
  new.smtp_pass := null;
  new.smtp_pass_set := exists (
    select 1 from pos_private.shop_secrets s where s.shop_id = new.shop_id and coalesce(s.smtp_pass, '') <> '');
  return new;
end $$;

-- The kept secrets that still apply are those of the row's provider: a new provider, which starts a
-- new configuration, keeps none of the old one's.
create or replace function pos_private.keep_gateway_secrets() returns trigger
language plpgsql security definer set search_path = pos_private, pg_temp as $$
declare
  k text;
  keys text[] := pos_private.gateway_secret_keys(new.provider);
  kept jsonb;
  config jsonb := coalesce(new.config, '{}'::jsonb);
  existing_shop uuid := (select g.shop_id from pos.payment_gateways g where g.id = new.id);
begin
  if jsonb_typeof(config) <> 'object' then
    config := '{}'::jsonb;
  end if;
  select coalesce(jsonb_object_agg(e.key, e.value), '{}'::jsonb) into kept
    from pos_private.payment_gateway_secrets s, jsonb_each(s.secrets) e
   where s.gateway_id = new.id and e.key = any (keys);
  if pos_private.may_keep_secret(new.shop_id, existing_shop) then
    foreach k in array keys loop
      if coalesce(config ->> k, '') <> '' then
        kept := kept || jsonb_build_object(k, config -> k);
      end if;
    end loop;
    insert into pos_private.payment_gateway_secrets (gateway_id, secrets) values (new.id, kept)
    on conflict (gateway_id) do update set secrets = excluded.secrets, updated_at = now();
  end if;
  new.config := config - keys;
  new.config_secrets_set := array(select jsonb_object_keys(kept) order by 1);
  return new;
end $$;
