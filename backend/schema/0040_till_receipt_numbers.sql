-- Receipt numbers that no two tills of a shop can both print.
--
-- A till offline knows only its own sales, so a number made from a sale's id alone could be printed
-- by two tills at once. Each till (one browser profile on one device) is therefore handed a number
-- within its shop the first time it signs in to the shop: `claim_till_number` answers the same
-- number to the same till every time and a different one to every other till of the shop. The till
-- prints it in every receipt number, so numbers of two tills always differ; a till checks its own
-- numbers against its own sales.
--
-- Numbers run from 0 to 191 (two hex digits in the receipt number; the higher ones are left to a
-- till that has not reached the back-end yet). A shop whose 192 numbers are all held gets back the
-- number of the till not seen for the longest time, once that till has not signed in for 90 days.

create table if not exists pos.shop_tills (
  shop_id uuid not null references pos.shops (id) on delete cascade,
  device_id text not null check (length(device_id) between 8 and 100),
  till_number integer not null check (till_number between 0 and 191),
  claimed_at timestamptz not null default now(),
  seen_at timestamptz not null default now(),
  primary key (shop_id, device_id),
  unique (shop_id, till_number)
);
select pos_private.protect_shop_table('shop_tills');
grant select on pos.shop_tills to authenticated, service_role;

create or replace function pos.claim_till_number(p_shop_id uuid, p_device_id text)
returns integer
language plpgsql volatile security definer set search_path = pos, pg_temp as $$
declare
  v_number integer;
begin
  if p_device_id is null or length(p_device_id) not between 8 and 100 then
    raise exception 'A till needs a device id of 8 to 100 characters' using errcode = '22023';
  end if;
  if not pos.is_shop_member(p_shop_id) then
    raise exception 'Not a member of this shop' using errcode = '42501';
  end if;
  -- One claim of a shop at a time, so two tills signing in together never take one number.
  perform pg_advisory_xact_lock(hashtext('pos.shop_tills'), hashtext(p_shop_id::text));
  update pos.shop_tills t set seen_at = now()
   where t.shop_id = p_shop_id and t.device_id = p_device_id
  returning t.till_number into v_number;
  if v_number is not null then
    return v_number;
  end if;
  select min(n) into v_number
    from generate_series(0, 191) as n
   where not exists (select 1 from pos.shop_tills t where t.shop_id = p_shop_id and t.till_number = n);
  if v_number is null then
    select t.till_number into v_number
      from pos.shop_tills t
     where t.shop_id = p_shop_id and t.seen_at < now() - interval '90 days'
     order by t.seen_at
     limit 1;
    if v_number is null then
      raise exception 'Every till number of this shop is in use' using errcode = '53400';
    end if;
    delete from pos.shop_tills t where t.shop_id = p_shop_id and t.till_number = v_number;
  end if;
  insert into pos.shop_tills (shop_id, device_id, till_number) values (p_shop_id, p_device_id, v_number);
  return v_number;
end $$;

revoke all on function pos.claim_till_number(uuid, text) from public;
grant execute on function pos.claim_till_number(uuid, text) to authenticated, service_role;

-- A shop's receipt numbers are unique from now on. Sales that already share a number (two tills
-- offline printed it) all stay: the earliest keeps the number, each later one is stored as the
-- number followed by "-2", "-3", … (the first such form no sale holds), which still begins with
-- the printed number, so looking the paper up finds every sale that printed it. Each change is
-- kept in pos.receipt_number_changes.
create table if not exists pos.receipt_number_changes (
  transaction_id uuid primary key,
  shop_id uuid not null,
  printed text not null,
  stored_as text not null,
  changed_at timestamptz not null default now()
);
select pos_private.protect_shop_table('receipt_number_changes');
grant select on pos.receipt_number_changes to authenticated, service_role;

do $$
declare
  r record;
  v_n integer;
  v_candidate text;
begin
  for r in
    select d.id, d.shop_id, d.receipt_number, d.k
      from (
        select t.id, t.shop_id, t.receipt_number,
               row_number() over (partition by t.shop_id, t.receipt_number order by t.created_at, t.id) as k
          from pos.transactions t
         where t.receipt_number is not null
      ) d
     where d.k > 1
     order by d.shop_id, d.receipt_number, d.k
  loop
    v_n := r.k;
    loop
      v_candidate := r.receipt_number || '-' || v_n;
      exit when not exists (
        select 1 from pos.transactions t where t.shop_id = r.shop_id and t.receipt_number = v_candidate
      );
      v_n := v_n + 1;
    end loop;
    update pos.transactions t set receipt_number = v_candidate where t.id = r.id;
    insert into pos.receipt_number_changes (transaction_id, shop_id, printed, stored_as)
    values (r.id, r.shop_id, r.receipt_number, v_candidate)
    on conflict (transaction_id) do nothing;
  end loop;
end $$;

create unique index if not exists transactions_shop_receipt_number_key on pos.transactions (shop_id, receipt_number);
