-- What a sale, refund or exchange causes is stored only together with it.
--
-- A till queues a record's stock changes (the item's level, a batch's remaining units, a promo
-- code's uses) as separate relative changes. Sent alone, they moved the back-end's stock even when
-- the back-end refused the record itself: a refund that another till had already made, or a sale
-- held on its till because its printed number was taken. Each such change now names its record
-- (`p_transaction_id`), and the procedure applies it only when the back-end holds that record (or
-- recorded it as deleted); otherwise it is refused with the hint "record_not_stored" and nothing is
-- claimed, so the till sends it again once the record is stored, or drops it with a refused record.
-- A change that names no record behaves as before. On an existing project this file replaces the
-- three procedures; the argument is an optional last one.

create or replace function pos_private.require_stored_record(p_shop uuid, p_transaction text) returns void
language plpgsql stable security definer set search_path = pos, pg_temp as $$
declare
  v_id uuid := case when p_transaction ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_transaction::uuid end;
begin
  if nullif(p_transaction, '') is null then
    return;
  end if;
  if v_id is not null and (
       exists (select 1 from pos.transactions t where t.id = v_id and t.shop_id = p_shop)
    or exists (select 1 from pos.deleted_transactions d where d.id = v_id and d.shop_id = p_shop)) then
    return;
  end if;
  raise exception 'Held: this stock change belongs to transaction %, which the back-end does not hold; it is applied once that transaction is stored.', p_transaction
    using errcode = 'P0001', hint = 'record_not_stored';
end $$;
revoke all on function pos_private.require_stored_record(uuid, text) from public;

drop function if exists pos.adjust_inventory_stock(text, text, integer, text);
create or replace function pos.adjust_inventory_stock(p_id text, p_shop_id text, p_delta integer, p_op_id text default null,
                                                      p_transaction_id text default null)
returns integer
language plpgsql volatile security definer set search_path = pos, pg_temp as $$
declare
  v_item uuid := case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end;
  v_op text := nullif(p_op_id, '');
  v_shop uuid;
  v_level integer;
begin
  select i.shop_id into v_shop from pos.inventory i
   where i.id = v_item and (nullif(p_shop_id, '') is null or i.shop_id::text = p_shop_id) and pos.is_shop_member(i.shop_id);
  if v_shop is null then
    return null;
  end if;
  perform pos_private.require_stored_record(v_shop, p_transaction_id);
  if v_op is not null and not pos_private.claim_shop_op(v_shop, v_op, v_item, p_delta) then
    select i.stock_level into v_level from pos.inventory i where i.id = v_item;
    return v_level;
  end if;
  update pos.inventory i
     set stock_level = greatest(0, i.stock_level + coalesce(p_delta, 0)),
         updated_at = now()
   where i.id = v_item and i.shop_id = v_shop
  returning i.stock_level into v_level;
  if v_op is not null then perform pos_private.finish_shop_op(v_shop, v_op, v_level); end if;
  return v_level;
end $$;

drop function if exists pos.adjust_batch_remaining(text, integer, text);
create or replace function pos.adjust_batch_remaining(p_id text, p_delta integer, p_op_id text default null,
                                                      p_transaction_id text default null)
returns integer
language plpgsql volatile security definer set search_path = pos, pg_temp as $$
declare
  v_batch uuid := case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end;
  v_op text := nullif(p_op_id, '');
  v_shop uuid;
  v_left integer;
begin
  select b.shop_id into v_shop from pos.stock_batches b where b.id = v_batch and pos.is_shop_member(b.shop_id);
  if v_shop is null then
    return null;
  end if;
  perform pos_private.require_stored_record(v_shop, p_transaction_id);
  if v_op is not null and not pos_private.claim_shop_op(v_shop, v_op, v_batch, p_delta) then
    select b.qty_remaining into v_left from pos.stock_batches b where b.id = v_batch;
    return v_left;
  end if;
  update pos.stock_batches b
     set qty_remaining = greatest(0, b.qty_remaining + coalesce(p_delta, 0))
   where b.id = v_batch and b.shop_id = v_shop
  returning b.qty_remaining into v_left;
  if v_op is not null then perform pos_private.finish_shop_op(v_shop, v_op, v_left); end if;
  return v_left;
end $$;

drop function if exists pos.adjust_promo_uses(text, integer, text);
create or replace function pos.adjust_promo_uses(p_id text, p_delta integer, p_op_id text default null,
                                                 p_transaction_id text default null)
returns integer
language plpgsql volatile security definer set search_path = pos, pg_temp as $$
declare
  v_code uuid := case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end;
  v_op text := nullif(p_op_id, '');
  v_shop uuid;
  v_uses integer;
begin
  select p.shop_id into v_shop from pos.promo_codes p where p.id = v_code and pos.is_shop_member(p.shop_id);
  if v_shop is null then
    return null;
  end if;
  perform pos_private.require_stored_record(v_shop, p_transaction_id);
  if v_op is not null and not pos_private.claim_shop_op(v_shop, v_op, v_code, p_delta) then
    select p.uses_count into v_uses from pos.promo_codes p where p.id = v_code;
    return v_uses;
  end if;
  update pos.promo_codes p
     set uses_count = greatest(0, coalesce(p.uses_count, 0) + coalesce(p_delta, 0)),
         updated_at = now()
   where p.id = v_code and p.shop_id = v_shop
  returning p.uses_count into v_uses;
  if v_op is not null then perform pos_private.finish_shop_op(v_shop, v_op, v_uses); end if;
  return v_uses;
end $$;

revoke all on function pos.adjust_inventory_stock(text, text, integer, text, text) from public;
revoke all on function pos.adjust_batch_remaining(text, integer, text, text) from public;
revoke all on function pos.adjust_promo_uses(text, integer, text, text) from public;
grant execute on function pos.adjust_inventory_stock(text, text, integer, text, text) to anon, authenticated, service_role;
grant execute on function pos.adjust_batch_remaining(text, integer, text, text) to anon, authenticated, service_role;
grant execute on function pos.adjust_promo_uses(text, integer, text, text) to authenticated, service_role;
