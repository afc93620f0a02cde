-- Stock changes that are applied once, however often they are sent.
--
-- A till sends a queued stock change again when it did not hear the answer to the first call, which
-- may still have reached the database: the change was then applied twice. Each change now carries the
-- id of the till's queue entry; the first call records it with the level it produced, and a later call
-- with the same id changes nothing and answers that recorded level. A call without an id behaves as
-- before. On an existing project this file replaces the two procedures (the three- and two-argument
-- calls keep working: the id is an optional last argument).

create table if not exists pos_private.applied_stock_ops (
  op_id text primary key,
  target_id uuid not null,
  result integer,
  applied_at timestamptz not null default now()
);
create index if not exists applied_stock_ops_applied_idx on pos_private.applied_stock_ops (applied_at);

-- Claims an id for a change of one row: null when the id is new (the caller applies the change and
-- finishes the claim), else the level recorded for it. A second call with the same id waits here for
-- the first one to commit, then finds its record.
create or replace function pos_private.claim_stock_op(p_op text, p_target uuid, out fresh boolean, out recorded integer)
language plpgsql as $$
begin
  insert into pos_private.applied_stock_ops (op_id, target_id)
  values (p_op, coalesce(p_target, '00000000-0000-0000-0000-000000000000'))
  on conflict (op_id) do nothing;
  fresh := found;
  if not fresh then
    select o.result into recorded from pos_private.applied_stock_ops o where o.op_id = p_op and o.target_id = p_target;
  end if;
end $$;

-- Records what a claimed change produced; a change that matched no row leaves its id free.
create or replace function pos_private.finish_stock_op(p_op text, p_result integer) returns void
language sql as $$
  delete from pos_private.applied_stock_ops where op_id = p_op and p_result is null;
  update pos_private.applied_stock_ops set result = p_result where op_id = p_op and p_result is not null;
$$;

drop function if exists pos.adjust_inventory_stock(text, text, integer);
create or replace function pos.adjust_inventory_stock(p_id text, p_shop_id text, p_delta integer, p_op_id text default null)
returns integer
language plpgsql volatile security definer set search_path = pos, pg_temp as $$
declare
  v_item uuid := case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end;
  v_op text := nullif(p_op_id, '');
  v_claim record;
  v_level integer;
begin
  if v_op is not null then
    v_claim := pos_private.claim_stock_op(v_op, v_item);
    if not v_claim.fresh then
      -- The recorded level is answered only to a member of the item's shop.
      perform 1 from pos.inventory i where i.id = v_item and pos.is_shop_member(i.shop_id);
      return case when found then v_claim.recorded end;
    end if;
  end if;
  update pos.inventory i
     set stock_level = greatest(0, i.stock_level + coalesce(p_delta, 0)),
         updated_at = now()
   where i.id = v_item
     and (nullif(p_shop_id, '') is null or i.shop_id::text = p_shop_id)
     and pos.is_shop_member(i.shop_id)
  returning i.stock_level into v_level;
  if v_op is not null then perform pos_private.finish_stock_op(v_op, v_level); end if;
  return v_level;
end $$;

drop function if exists pos.adjust_batch_remaining(text, integer);
create or replace function pos.adjust_batch_remaining(p_id text, p_delta integer, p_op_id text default null)
returns integer
language plpgsql volatile security definer set search_path = pos, pg_temp as $$
declare
  v_batch uuid := case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end;
  v_op text := nullif(p_op_id, '');
  v_claim record;
  v_left integer;
begin
  if v_op is not null then
    v_claim := pos_private.claim_stock_op(v_op, v_batch);
    if not v_claim.fresh then
      perform 1 from pos.stock_batches b where b.id = v_batch and pos.is_shop_member(b.shop_id);
      return case when found then v_claim.recorded end;
    end if;
  end if;
  update pos.stock_batches b
     set qty_remaining = greatest(0, b.qty_remaining + coalesce(p_delta, 0))
   where b.id = v_batch
     and pos.is_shop_member(b.shop_id)
  returning b.qty_remaining into v_left;
  if v_op is not null then perform pos_private.finish_stock_op(v_op, v_left); end if;
  return v_left;
end $$;

revoke all on function pos.adjust_inventory_stock(text, text, integer, text) from public;
revoke all on function pos.adjust_batch_remaining(text, integer, text) from public;
grant execute on function pos.adjust_inventory_stock(text, text, integer, text) to anon, authenticated, service_role;
grant execute on function pos.adjust_batch_remaining(text, integer, text) to anon, authenticated, service_role;
