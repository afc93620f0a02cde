-- A stock change sent again answers the level as it is now.
--
-- The first form answered a repeated change with the level that change produced back then. A till
-- that had not heard the first answer stored that older level as the item's current one, and since a
-- repeated change alters no row, no later pull corrected it. A repeated change still changes
-- nothing; it now answers the item's (or batch's) current level, which already includes it. On an
-- existing project this file replaces the two procedures; their arguments are unchanged.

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
      -- Applied before: the item's level now, which includes it, and only to a member of its shop.
      select i.stock_level into v_level from pos.inventory i where i.id = v_item and pos.is_shop_member(i.shop_id);
      return case when v_claim.recorded is not null then v_level end;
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
      select b.qty_remaining into v_left from pos.stock_batches b where b.id = v_batch and pos.is_shop_member(b.shop_id);
      return case when v_claim.recorded is not null then v_left end;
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
