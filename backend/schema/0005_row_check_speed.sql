-- The same row checks, cheaper to evaluate.
--
-- A shop table's policy asked pos.is_shop_member(shop_id) for every row it looked at; the function
-- runs with its owner's rights, so it cannot be folded into the query and ran once a row (a page of
-- 1,000 sales out of 10,000 spent most of its time there). The shops the caller belongs to are now
-- read once per statement and each row's shop is looked up in that set: the same rows pass.

create or replace function pos.member_shop_ids() returns setof uuid
language sql stable security definer set search_path = pos, pg_temp as $$
  select m.shop_id from pos.shop_members m where m.user_id = auth.uid();
$$;
grant execute on function pos.member_shop_ids() to anon, authenticated, service_role;

create or replace function pos_private.protect_shop_table(p_table text) returns void
language plpgsql as $$
begin
  execute format('alter table pos.%I enable row level security', p_table);
  execute format('drop policy if exists shop_member_rows on pos.%I', p_table);
  execute format(
    'create policy shop_member_rows on pos.%I for all to authenticated '
    'using (shop_id in (select pos.member_shop_ids())) '
    'with check (shop_id in (select pos.member_shop_ids()))', p_table);
end $$;

select pos_private.protect_shop_table(p.tablename::text)
  from pg_policies p
 where p.schemaname = 'pos' and p.policyname = 'shop_member_rows';

-- Stock changes found their row by comparing every id as text, which reads the whole table. The id
-- is now looked up through the key; an id that is not a UUID in its canonical text form matched no
-- row before and matches none now.
create or replace function pos.adjust_inventory_stock(p_id text, p_shop_id text, p_delta integer)
returns integer
language sql volatile security definer set search_path = pos, pg_temp as $$
  update pos.inventory i
     set stock_level = greatest(0, i.stock_level + coalesce(p_delta, 0)),
         updated_at = now()
   where i.id = case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end
     and (nullif(p_shop_id, '') is null or i.shop_id::text = p_shop_id)
     and pos.is_shop_member(i.shop_id)
  returning i.stock_level;
$$;

create or replace function pos.adjust_batch_remaining(p_id text, p_delta integer)
returns integer
language sql volatile security definer set search_path = pos, pg_temp as $$
  update pos.stock_batches b
     set qty_remaining = greatest(0, b.qty_remaining + coalesce(p_delta, 0))
   where b.id = case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_id::uuid end
     and pos.is_shop_member(b.shop_id)
  returning b.qty_remaining;
$$;
