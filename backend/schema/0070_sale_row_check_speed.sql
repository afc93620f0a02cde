-- Sales are checked against the caller's shops once per statement, as the other shop tables are.
--
-- The sale policies asked pos.is_shop_member(shop_id) for every row: a batch of 500 sales ran the
-- check 500 times, and a page of the pull ran it for every later sale of the shop before sorting,
-- so reading a shop's sales page by page grew with the square of its sales. The shops the caller
-- belongs to (none while a second factor is owed) are now read once and each row's shop is looked up
-- in that set: the same rows pass. Who may delete a sale is still asked per row, of the rows deleted.

drop policy if exists transactions_member_read on pos.transactions;
drop policy if exists transactions_member_insert on pos.transactions;
drop policy if exists transactions_member_update on pos.transactions;
drop policy if exists transactions_delete_by_role on pos.transactions;
create policy transactions_member_read on pos.transactions for select to authenticated
  using (shop_id in (select pos.member_shop_ids()));
create policy transactions_member_insert on pos.transactions for insert to authenticated
  with check (shop_id in (select pos.member_shop_ids()));
create policy transactions_member_update on pos.transactions for update to authenticated
  using (shop_id in (select pos.member_shop_ids())) with check (shop_id in (select pos.member_shop_ids()));
create policy transactions_delete_by_role on pos.transactions for delete to authenticated
  using (shop_id in (select pos.member_shop_ids()) and pos.may_delete_sales(shop_id));
