-- A promo code's use count moves by relative steps, so two tills that take the same code at once
-- both count: the till queues +1 and this adds it to what the back-end holds. Like the stock
-- procedures it takes the queue entry's id, so a step whose answer was lost is not counted twice;
-- a repeated step changes nothing and answers the count as it is now.
create or replace function pos.adjust_promo_uses(p_id text, p_delta integer, p_op_id text default null)
returns integer
language plpgsql volatile security definer set search_path = pos, pg_temp as $$
declare
  v_code uuid := case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end;
  v_op text := nullif(p_op_id, '');
  v_claim record;
  v_uses integer;
begin
  if v_op is not null then
    v_claim := pos_private.claim_stock_op(v_op, v_code);
    if not v_claim.fresh then
      select p.uses_count into v_uses from pos.promo_codes p where p.id = v_code and pos.is_shop_member(p.shop_id);
      return case when v_claim.recorded is not null then v_uses end;
    end if;
  end if;
  update pos.promo_codes p
     set uses_count = greatest(0, coalesce(p.uses_count, 0) + coalesce(p_delta, 0)),
         updated_at = now()
   where p.id = v_code
     and pos.is_shop_member(p.shop_id)
  returning p.uses_count into v_uses;
  if v_op is not null then perform pos_private.finish_stock_op(v_op, v_uses); end if;
  return v_uses;
end $$;

revoke all on function pos.adjust_promo_uses(text, integer, text) from public;
grant execute on function pos.adjust_promo_uses(text, integer, text) to authenticated, service_role;
