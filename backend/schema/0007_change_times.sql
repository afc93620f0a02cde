-- Every row's change time is the back-end's own clock.
--
-- Tills send `updated_at` with their writes; a follow-up write that carried a till's older time moved
-- the row's change time backwards, and a sale, audit row or link pushed late kept its old creation
-- time. Incremental pulls read by change time, so other devices skipped those rows for good. Writes
-- made with an end-user role now always get `updated_at` = now(); the platform's own writes keep a
-- time they give (and get now() when they give none). Sales, stock audit rows and stock-tile links gain
-- an `updated_at` column, filled with their creation time on an existing project.

create or replace function pos_private.touch_updated_at() returns trigger
language plpgsql as $$
begin
  if current_user in ('anon', 'authenticated') or new.updated_at is null then
    new.updated_at := now();
  end if;
  return new;
end $$;

alter table pos.transactions alter column updated_at set default now();
update pos.transactions set updated_at = created_at where updated_at is null;
alter table pos.transactions alter column updated_at set not null;

alter table pos.stock_audit_log add column if not exists updated_at timestamptz;
update pos.stock_audit_log set updated_at = created_at where updated_at is null;
alter table pos.stock_audit_log alter column updated_at set default now();
alter table pos.stock_audit_log alter column updated_at set not null;

alter table pos.inventory_pos_services add column if not exists updated_at timestamptz;
update pos.inventory_pos_services set updated_at = created_at where updated_at is null;
alter table pos.inventory_pos_services alter column updated_at set default now();
alter table pos.inventory_pos_services alter column updated_at set not null;

-- Pulls page through (shop, change time, id).
create index if not exists transactions_shop_updated_idx on pos.transactions (shop_id, updated_at, id);
create index if not exists stock_audit_log_shop_updated_idx on pos.stock_audit_log (shop_id, updated_at, id);
create index if not exists inventory_pos_services_shop_updated_idx on pos.inventory_pos_services (shop_id, updated_at, id);

do $$
declare r record;
begin
  for r in select c.table_name from information_schema.columns c
             join information_schema.tables t on t.table_schema = c.table_schema and t.table_name = c.table_name
            where c.table_schema = 'pos' and c.column_name = 'updated_at' and t.table_type = 'BASE TABLE' loop
    execute format('drop trigger if exists touch_updated_at on pos.%I', r.table_name);
    execute format('create trigger touch_updated_at before insert or update on pos.%I '
                   'for each row execute function pos_private.touch_updated_at()', r.table_name);
  end loop;
end $$;
