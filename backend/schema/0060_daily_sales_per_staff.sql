-- Daily sales totals per shop, day and staff member (the staff page's daily breakdown), under the
-- caller's own row security. Sales without a staff member form a row of their own.
create or replace view pos.v_daily_sales with (security_invoker = true) as
  select
    t.shop_id,
    (t.created_at at time zone 'UTC')::date as sale_date,
    t.staff_id::text as staff_id,
    max(t.staff_name)::text as staff_name,
    count(*)::integer as transaction_count,
    coalesce(sum(t.total_amount), 0) as total_revenue,
    coalesce(sum(t.total_amount) filter (where t.type = 'repair_payment'), 0) as repair_revenue,
    coalesce(sum(t.total_amount) filter (where t.type = 'sale'), 0) as retail_revenue
  from pos.transactions t
  where t.type in ('sale', 'repair_payment', 'refund', 'exchange')
  group by t.shop_id, (t.created_at at time zone 'UTC')::date, t.staff_id;

grant select on pos.v_daily_sales to authenticated, service_role;
