-- How many active staff each shop has, for the platform console. Staff rows are the shops' own;
-- platform administrators read only these counts here, anyone else gets an empty map.
create or replace function pos.admin_staff_counts() returns jsonb
language sql stable security definer set search_path = pos, pg_temp as $$
  select coalesce(jsonb_object_agg(c.shop_id::text, c.n), '{}'::jsonb)
  from (
    select s.shop_id, count(*)::int as n
    from pos.staff s
    where pos.is_platform_admin() and s.is_active is not false
    group by s.shop_id
  ) c;
$$;
revoke all on function pos.admin_staff_counts() from public;
grant execute on function pos.admin_staff_counts() to authenticated, service_role;
