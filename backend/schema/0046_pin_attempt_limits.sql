-- A limit on wrong PINs at the PIN-checked delete.
--
-- A staff PIN has four to eight digits: without a limit, a member of the shop could try every
-- four-digit PIN within the hour. Wrong PINs are now counted here, where the PIN is checked: at most
-- 5 within 15 minutes from the staff member at the till (the page names who is signed in there), and
-- at most 15 within 15 minutes for the whole shop, whoever the page names. Beyond that the call is
-- refused, before any PIN is compared, with the platform's rate-limit answer (HTTP 429, code
-- "over_request_rate_limit") until the oldest counted failure is 15 minutes old.
--
-- A wrong PIN is answered by setting the answer's status instead of raising an error: an error
-- would roll back the transaction, and with it the count of the failure. The answer's body has the
-- form of an error (code, message, details, hint), and its status (403, as before) makes it one for
-- the client. On an existing project this file replaces the procedure; the three-argument call
-- keeps working, the staff member is an optional last argument.

create table if not exists pos_private.pin_failures (
  shop_id uuid not null,
  -- The staff member the page says typed the PIN; null when it named none.
  staff_id text,
  failed_at timestamptz not null default now()
);
create index if not exists pin_failures_shop_idx on pos_private.pin_failures (shop_id, failed_at);

drop function if exists pos.delete_inventory_item(uuid, uuid, text);
create or replace function pos.delete_inventory_item(p_shop_id uuid, p_item_id uuid, p_staff_pin text, p_staff_id text default null)
returns jsonb
language plpgsql volatile security definer set search_path = pos, public, extensions, pg_temp as $$
declare
  v_window constant interval := interval '15 minutes';
  v_staff_max constant integer := 5;
  v_shop_max constant integer := 15;
  v_by_staff integer;
  v_by_shop integer;
  v_oldest timestamptz;
  v_staff uuid;
  v_deleted integer;
begin
  if not pos.is_shop_member(p_shop_id) then
    raise exception 'You are not a member of this shop.' using errcode = '42501';
  end if;
  -- One check at a time per shop, so that guesses sent together are counted one after another.
  perform pg_advisory_xact_lock(hashtextextended('pos.delete_inventory_item:' || p_shop_id::text, 0));
  delete from pos_private.pin_failures f where f.shop_id = p_shop_id and f.failed_at <= now() - v_window;
  select count(*) filter (where nullif(p_staff_id, '') is not null and f.staff_id = p_staff_id), count(*), min(f.failed_at)
    into v_by_staff, v_by_shop, v_oldest
    from pos_private.pin_failures f
   where f.shop_id = p_shop_id;
  if v_by_staff >= v_staff_max or v_by_shop >= v_shop_max then
    perform set_config('response.status', '429', true);
    perform set_config('response.headers',
      jsonb_build_array(jsonb_build_object('Retry-After',
        greatest(1, ceil(extract(epoch from (v_oldest + v_window - now()))))::integer::text))::text, true);
    return jsonb_build_object('code', 'over_request_rate_limit', 'message', 'Request rate limit reached', 'details', null, 'hint', null);
  end if;
  v_staff := pos.staff_with_pin(p_shop_id, p_staff_pin, array['director', 'admin', 'manager']);
  if v_staff is null then
    insert into pos_private.pin_failures (shop_id, staff_id) values (p_shop_id, nullif(p_staff_id, ''));
    perform set_config('response.status', '403', true);
    return jsonb_build_object('code', '28000', 'message', 'That PIN does not belong to a manager, administrator or director.',
                              'details', null, 'hint', null);
  end if;
  delete from pos.inventory where id = p_item_id and shop_id = p_shop_id;
  get diagnostics v_deleted = row_count;
  return jsonb_build_object('deleted', v_deleted > 0, 'staff_id', v_staff);
end $$;

revoke all on function pos.delete_inventory_item(uuid, uuid, text, text) from public, anon;
grant execute on function pos.delete_inventory_item(uuid, uuid, text, text) to authenticated, service_role;
