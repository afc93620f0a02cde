-- The money rule of returns holds whatever a session writes.
--
-- The check of 0042 compared only the returned lines whose key matched a sold line and never the
-- return's total, so a session could store a refund of a line the sale lacks (or whose name differs
-- by a trailing space), a refund with no lines and any total, raise the sale's own lines and then
-- refund them, or delete a refund and refund the line again. Now:
-- - a refund's total is minus the value of its lines, and an exchange's total the sum of its lines
--   (returns negative, new goods positive), each within a penny;
-- - every line a refund or exchange takes back names a line of its sale by its key exactly as the
--   sale stores it (repair, id and name);
-- - once a refund or exchange refers to a sale, the sale's lines, totals and type cannot be raised
--   or changed by an update (its payment method and staff may still be corrected);
-- - refunds and exchanges are never deleted by a plain delete (the sale delete procedure refuses
--   them too).
-- A till's own refunds and exchanges meet every rule as they are written.

create index if not exists transactions_original_idx
  on pos.transactions (shop_id, original_transaction_id) where original_transaction_id is not null;

-- A line's signed value: its total when it has one, else its unit price times its quantity.
create or replace function pos_private.signed_line_value(p_line jsonb) returns numeric
language sql immutable as $$
  select case
    when jsonb_typeof(p_line -> 'line_total') = 'number' then (p_line ->> 'line_total')::numeric
    else (case when jsonb_typeof(p_line -> 'unit_price') = 'number' then (p_line ->> 'unit_price')::numeric else 0 end)
       * (case when jsonb_typeof(p_line -> 'qty') = 'number' then (p_line ->> 'qty')::numeric else 1 end)
  end
$$;

create or replace function pos_private.items_of(p_items jsonb) returns setof jsonb
language sql immutable as $$
  select l from jsonb_array_elements(case when jsonb_typeof(p_items) = 'array' then p_items else '[]'::jsonb end) as l
$$;

create or replace function pos_private.check_return_within_sale() returns trigger
language plpgsql security definer set search_path = pos, pg_temp as $$
declare
  v_sale record;
  v_line record;
  v_lines numeric;
  v_total numeric := coalesce(new.total_amount, 0);
begin
  if new.type not in ('refund', 'exchange') then return new; end if;
  if new.type = 'refund' then
    select coalesce(sum(pos_private.line_value(l)), 0) into v_lines from pos_private.items_of(new.items) as l;
    v_lines := -v_lines;
  else
    select coalesce(sum(pos_private.signed_line_value(l)), 0) into v_lines from pos_private.items_of(new.items) as l;
  end if;
  if abs(v_total - v_lines) > 0.01 then
    raise exception using
      errcode = 'P0001',
      message = format('Refund refused: its total %s does not agree with its lines (%s)',
                       to_char(v_total, 'FM999999990.00'), to_char(v_lines, 'FM999999990.00')),
      hint = 'refund_total_not_lines';
  end if;
  if new.original_transaction_id is null then return new; end if;
  select t.id, t.receipt_number, t.items into v_sale
    from pos.transactions t
   where t.id = new.original_transaction_id and t.shop_id = new.shop_id
   for update;
  -- A sale the back-end does not hold (yet) gives nothing to check against.
  if not found then return new; end if;
  select l ->> 'name' as name into v_line
    from pos_private.returned_lines(new.type, new.items) as l
   where pos_private.line_key(l) not in (select pos_private.line_key(s) from pos_private.items_of(v_sale.items) as s)
   limit 1;
  if found then
    raise exception using
      errcode = 'P0001',
      message = format('Refund refused: "%s" of sale %s — not a line of that sale', coalesce(v_line.name, 'Item'),
                       coalesce(v_sale.receipt_number, v_sale.id::text)),
      hint = 'refund_line_not_in_sale';
  end if;
  for v_line in
    with asked as (
      select pos_private.line_key(l) as key, sum(pos_private.line_value(l)) as amount
        from pos_private.returned_lines(new.type, new.items) as l
       group by 1
    ), sold as (
      select pos_private.line_key(l) as key, min(l ->> 'name') as name, sum(pos_private.line_value(l)) as amount
        from pos_private.items_of(v_sale.items) as l
       group by 1
    ), earlier as (
      select pos_private.line_key(l) as key, sum(pos_private.line_value(l)) as amount
        from pos.transactions r, pos_private.returned_lines(r.type, r.items) as l
       where r.original_transaction_id = v_sale.id and r.shop_id = new.shop_id
         and r.type in ('refund', 'exchange') and r.id <> new.id
       group by 1
    )
    select s.name, a.amount as asked, greatest(0, s.amount - coalesce(e.amount, 0)) as left_amount
      from asked a
      join sold s on s.key = a.key
      left join earlier e on e.key = a.key
     where a.amount > s.amount - coalesce(e.amount, 0) + 0.01
     limit 1
  loop
    raise exception using
      errcode = 'P0001',
      message = format('Refund refused: "%s" of sale %s — %s asked, only %s left',
                       coalesce(v_line.name, 'Item'), coalesce(v_sale.receipt_number, v_sale.id::text),
                       to_char(v_line.asked, 'FM999999990.00'), to_char(v_line.left_amount, 'FM999999990.00')),
      hint = 'refund_exceeds_sale';
  end loop;
  return new;
end $$;

drop trigger if exists check_return_within_sale on pos.transactions;
create trigger check_return_within_sale before insert or update of items, type, original_transaction_id, total_amount on pos.transactions
  for each row execute function pos_private.check_return_within_sale();

-- A sale that a return refers to keeps what was returned against: its lines and totals are not raised.
create or replace function pos_private.keep_returned_sale() returns trigger
language plpgsql security definer set search_path = pos, pg_temp as $$
declare
  v_name text;
begin
  -- A refund is never returned against; an exchange may be (its new goods), and is kept like a sale.
  if old.type = 'refund' then return new; end if;
  if not exists (select 1 from pos.transactions r
                  where r.shop_id = old.shop_id and r.original_transaction_id = old.id and r.type in ('refund', 'exchange')) then
    return new;
  end if;
  if new.type is distinct from old.type
     or abs(coalesce(new.total_amount, 0)) > abs(coalesce(old.total_amount, 0)) + 0.005
     or abs(coalesce(new.subtotal, 0)) > abs(coalesce(old.subtotal, 0)) + 0.005 then
    v_name := 'its totals';
  else
    select coalesce(n.name, 'Item') into v_name
      from (select pos_private.line_key(l) as key, min(l ->> 'name') as name, sum(pos_private.line_value(l)) as amount
              from pos_private.items_of(new.items) as l group by 1) n
      left join (select pos_private.line_key(l) as key, sum(pos_private.line_value(l)) as amount
                   from pos_private.items_of(old.items) as l group by 1) o on o.key = n.key
     where n.amount > coalesce(o.amount, 0) + 0.005
     limit 1;
  end if;
  if v_name is not null then
    raise exception using
      errcode = 'P0001',
      message = format('Sale %s was refunded or exchanged: %s cannot be raised or changed now',
                       coalesce(old.receipt_number, old.id::text), case when v_name = 'its totals' then v_name else format('"%s"', v_name) end),
      hint = 'returned_sale_raised';
  end if;
  return new;
end $$;

drop trigger if exists keep_returned_sale on pos.transactions;
create trigger keep_returned_sale before update of items, total_amount, subtotal, type on pos.transactions
  for each row execute function pos_private.keep_returned_sale();

-- Refunds and exchanges stay: a plain delete matches none of them.
drop policy if exists transactions_delete_by_role on pos.transactions;
create policy transactions_delete_by_role on pos.transactions for delete to authenticated
  using (pos.is_shop_member(shop_id) and pos.may_delete_sales(shop_id) and type is distinct from 'refund' and type is distinct from 'exchange');
