-- No line of a sale is paid back twice, whatever the tills did offline.
--
-- Each till checks a refund against the sale's earlier refunds and exchanges that it knows of; a till
-- that was offline knows only its own. The back-end now checks every refund and every exchange that
-- takes goods back against all the returns of the sale it holds: per sold line (the line's repair,
-- id and name, as the tills key it), what comes back may not exceed the line's value by more than a
-- penny. Returns of one sale are checked one at a time (the sale row is locked), so two tills pushing
-- at once cannot both pass. A refused row is not stored; the error names the sale, the line, what was
-- asked and what was left, and the till keeps its copy for a manager to deal with.

create or replace function pos_private.line_value(p_line jsonb) returns numeric
language sql immutable as $$
  select case
    when jsonb_typeof(p_line -> 'line_total') = 'number' then abs((p_line ->> 'line_total')::numeric)
    else abs(
      (case when jsonb_typeof(p_line -> 'unit_price') = 'number' then (p_line ->> 'unit_price')::numeric else 0 end)
      * (case when jsonb_typeof(p_line -> 'qty') = 'number' then (p_line ->> 'qty')::numeric else 1 end))
  end
$$;

create or replace function pos_private.line_key(p_line jsonb) returns text
language sql immutable as $$
  select coalesce(p_line ->> 'repair_id', '') || ':' || coalesce(p_line ->> 'id', '') || ':' || coalesce(p_line ->> 'name', '')
$$;

-- The lines of a refund or an exchange that came back (an exchange's new goods did not).
create or replace function pos_private.returned_lines(p_type text, p_items jsonb) returns setof jsonb
language sql immutable as $$
  select l from jsonb_array_elements(case when jsonb_typeof(p_items) = 'array' then p_items else '[]'::jsonb end) as l
   where p_type = 'refund' or (p_type = 'exchange' and l ->> 'line_kind' = 'exchange_return')
$$;

create or replace function pos_private.check_return_within_sale() returns trigger
language plpgsql security definer set search_path = pos, pg_temp as $$
declare
  v_sale record;
  v_line record;
begin
  if new.type not in ('refund', 'exchange') or new.original_transaction_id is null then return new; end if;
  select t.id, t.receipt_number, t.items into v_sale
    from pos.transactions t
   where t.id = new.original_transaction_id and t.shop_id = new.shop_id
   for update;
  -- A sale the back-end does not hold (yet) gives nothing to check against.
  if not found then return new; end if;
  for v_line in
    with asked as (
      select pos_private.line_key(l) as key, sum(pos_private.line_value(l)) as amount
        from pos_private.returned_lines(new.type, new.items) as l
       group by 1
    ), sold as (
      select pos_private.line_key(l) as key, min(l ->> 'name') as name, sum(pos_private.line_value(l)) as amount
        from jsonb_array_elements(case when jsonb_typeof(v_sale.items) = 'array' then v_sale.items else '[]'::jsonb end) as l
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
create trigger check_return_within_sale before insert or update of items, type, original_transaction_id on pos.transactions
  for each row execute function pos_private.check_return_within_sale();
