-- Deleting a stock item takes its photos and stock audit rows with it.
--
-- Batches and till links already go through their foreign keys; photo rows and the stock trail
-- hold the item's id without one (the trail outlives a sale's batch). A device that deleted an item
-- while offline sends one queued delete of the item: this trigger removes the rest in the same
-- statement, so nothing of the item is left behind whichever device deletes it. The function runs
-- with the caller's rights, so row security still decides which rows the caller may remove.

create or replace function pos.inventory_delete_dependents() returns trigger
language plpgsql set search_path = pos, pg_temp as $$
begin
  delete from pos.inventory_photos where inventory_id = old.id and shop_id = old.shop_id;
  delete from pos.stock_audit_log where inventory_id = old.id and shop_id = old.shop_id;
  return old;
end $$;

drop trigger if exists inventory_delete_dependents on pos.inventory;
create trigger inventory_delete_dependents before delete on pos.inventory
  for each row execute function pos.inventory_delete_dependents();
