-- A promo code's use count moves by relative steps, so two tills that take the same code at once
-- both count: the till queues +1 and this adds it to what the back-end holds.
create or replace function pos.adjust_promo_uses(p_id text, p_delta integer)
returns integer
language sql volatile security definer set search_path = pos, pg_temp as $$
  update pos.promo_codes p
     set uses_count = greatest(0, coalesce(p.uses_count, 0) + coalesce(p_delta, 0)),
         updated_at = now()
   where p.id = case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end
     and pos.is_shop_member(p.shop_id)
  returning p.uses_count;
$$;

grant execute on function pos.adjust_promo_uses(text, integer) to authenticated, service_role;
