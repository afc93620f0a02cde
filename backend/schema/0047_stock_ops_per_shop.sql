-- Queue entry ids of relative changes are recorded per shop, with the change they stand for.
--
-- The ids were recorded for all shops together: an id that one shop's till had used swallowed
-- another shop's later change with the same id, and a change sent again under a used id but for
-- another row or by another amount was answered as if it had been applied. An id is now one
-- shop's; a repeat of the same change (same row, same amount) still changes nothing and answers the
-- level as it is now, while a different change under a used id is refused as a conflict (code 23505,
-- HTTP 409), which the till shows instead of sending it again. Ids recorded before this file keep
-- their row; their amount was not recorded, so a repeat of them is checked by the row alone. On an
-- existing project this file replaces the three procedures; their arguments are unchanged.

alter table pos_private.applied_stock_ops add column if not exists shop_id uuid;
alter table pos_private.applied_stock_ops add column if not exists delta integer;
update pos_private.applied_stock_ops o
   set shop_id = coalesce(
     (select i.shop_id from pos.inventory i where i.id = o.target_id),
     (select b.shop_id from pos.stock_batches b where b.id = o.target_id),
     (select p.shop_id from pos.promo_codes p where p.id = o.target_id))
 where o.shop_id is null;
-- Ids of rows that are gone: a repeat of them matches no row, recorded or not.
delete from pos_private.applied_stock_ops where shop_id is null;
alter table pos_private.applied_stock_ops alter column shop_id set not null;
alter table pos_private.applied_stock_ops drop constraint if exists applied_stock_ops_pkey;
alter table pos_private.applied_stock_ops add constraint applied_stock_ops_pkey primary key (shop_id, op_id);

drop function if exists pos_private.claim_stock_op(text, uuid);
drop function if exists pos_private.finish_stock_op(text, integer);

-- Claims a shop's id for a change of one row: fresh when the id is new (the caller applies the
-- change and finishes the claim). A used id raises a conflict unless it stood for the same change.
-- A second call with the same id waits here for the first one to commit, then finds its record.
create or replace function pos_private.claim_shop_op(p_shop uuid, p_op text, p_target uuid, p_delta integer) returns boolean
language plpgsql as $$
declare
  v_same boolean;
begin
  insert into pos_private.applied_stock_ops (shop_id, op_id, target_id, delta)
  values (p_shop, p_op, p_target, coalesce(p_delta, 0))
  on conflict (shop_id, op_id) do nothing;
  if found then
    return true;
  end if;
  select o.target_id = p_target and (o.delta is null or o.delta = coalesce(p_delta, 0)) into v_same
    from pos_private.applied_stock_ops o
   where o.shop_id = p_shop and o.op_id = p_op;
  if not coalesce(v_same, false) then
    raise exception 'Change % was already applied to another record or by another amount.', p_op
      using errcode = '23505',
            detail = format('Key (shop_id, op_id)=(%s, %s) already exists.', p_shop, p_op),
            hint = 'Queue the change again under a new id.';
  end if;
  return false;
end $$;

-- Records what a claimed change produced; a change that matched no row leaves its id free.
create or replace function pos_private.finish_shop_op(p_shop uuid, p_op text, p_result integer) returns void
language sql as $$
  delete from pos_private.applied_stock_ops where shop_id = p_shop and op_id = p_op and p_result is null;
  update pos_private.applied_stock_ops set result = p_result where shop_id = p_shop and op_id = p_op and p_result is not null;
$$;

revoke all on function pos_private.claim_shop_op(uuid, text, uuid, integer) from public;
revoke all on function pos_private.finish_shop_op(uuid, text, integer) from public;

create or replace function pos.adjust_inventory_stock(p_id text, p_shop_id text, p_delta integer, p_op_id text default null)
returns integer
language plpgsql volatile security definer set search_path = pos, pg_temp as $$
declare
  v_item uuid := case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end;
  v_op text := nullif(p_op_id, '');
  v_shop uuid;
  v_level integer;
begin
  -- Only a member of the item's shop changes it, and the shop's ids are the ones an id is checked against.
  select i.shop_id into v_shop from pos.inventory i
   where i.id = v_item and (nullif(p_shop_id, '') is null or i.shop_id::text = p_shop_id) and pos.is_shop_member(i.shop_id);
  if v_shop is null then
    return null;
  end if;
  if v_op is not null and not pos_private.claim_shop_op(v_shop, v_op, v_item, p_delta) then
    -- Applied before: the item's level now, which includes it.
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

create or replace function pos.adjust_batch_remaining(p_id text, p_delta integer, p_op_id text default null)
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

create or replace function pos.adjust_promo_uses(p_id text, p_delta integer, p_op_id text default null)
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
