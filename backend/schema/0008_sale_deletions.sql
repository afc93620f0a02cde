-- A record of every deleted sale, so that "deleted" and "never arrived" can be told apart.
--
-- A till that still holds a sale the back-end lacks re-sent it, even when another till (or this one)
-- had deleted it on purpose and restored its stock. Deleting a transaction now leaves its id, shop and
-- receipt number here; tills read these records to drop their copies and never send such a sale again.
-- On an existing project the table starts empty: sales deleted before this file was applied are not known.

create table if not exists pos.deleted_transactions (
  id uuid primary key,
  shop_id uuid not null,
  receipt_number text,
  deleted_at timestamptz not null default now()
);
create index if not exists deleted_transactions_shop_deleted_idx on pos.deleted_transactions (shop_id, deleted_at, id);
select pos_private.protect_shop_table('deleted_transactions');
grant select on pos.deleted_transactions to authenticated, service_role;

create or replace function pos_private.record_deleted_transaction() returns trigger
language plpgsql security definer set search_path = pos, pg_temp as $$
begin
  insert into pos.deleted_transactions (id, shop_id, receipt_number)
  values (old.id, old.shop_id, old.receipt_number)
  on conflict (id) do update set deleted_at = now(), receipt_number = excluded.receipt_number;
  return old;
end $$;

drop trigger if exists record_deleted_transaction on pos.transactions;
create trigger record_deleted_transaction after delete on pos.transactions
  for each row execute function pos_private.record_deleted_transaction();
