-- Deleting a sale is checked here, where it happens: the caller must be a member of the shop whose
-- membership role may delete sales (owner, director, manager or administrator), or a platform
-- administrator. The sales pages call `delete_sale_transaction`; a till's queued delete (sent when it
-- comes back online) is a plain delete, which the delete policy below holds to the same rule.
--
-- Every till of a shop signs in with the shop's one account, so this is the account's membership
-- role, not the staff member at the till: which staff member may ask stays a rule of the pages.

create or replace function pos.may_delete_sales(p_shop_id uuid) returns boolean
language sql stable security definer set search_path = pos, pg_temp as $$
  select pos.is_platform_admin() or exists (
    select 1 from pos.shop_members m
     where m.shop_id = p_shop_id and m.user_id = auth.uid()
       and lower(m.role) in ('owner', 'director', 'manager', 'admin')
  );
$$;

alter table pos.transactions enable row level security;
drop policy if exists shop_member_rows on pos.transactions;
drop policy if exists transactions_member_read on pos.transactions;
drop policy if exists transactions_member_insert on pos.transactions;
drop policy if exists transactions_member_update on pos.transactions;
drop policy if exists transactions_delete_by_role on pos.transactions;
create policy transactions_member_read on pos.transactions for select to authenticated
  using (pos.is_shop_member(shop_id));
create policy transactions_member_insert on pos.transactions for insert to authenticated
  with check (pos.is_shop_member(shop_id));
create policy transactions_member_update on pos.transactions for update to authenticated
  using (pos.is_shop_member(shop_id)) with check (pos.is_shop_member(shop_id));
create policy transactions_delete_by_role on pos.transactions for delete to authenticated
  using (pos.is_shop_member(shop_id) and pos.may_delete_sales(shop_id));

create or replace function pos.delete_sale_transaction(p_shop_id uuid, p_transaction_id uuid)
returns jsonb
language plpgsql volatile security definer set search_path = pos, pg_temp as $$
declare
  v_type text;
  v_receipt text;
begin
  if auth.uid() is null or not (pos.is_shop_member(p_shop_id) or pos.is_platform_admin()) then
    raise exception 'You are not a member of this shop.' using errcode = '42501';
  end if;
  if not pos.may_delete_sales(p_shop_id) then
    raise exception 'Only the shop''s owner, a director or a manager can delete sales.' using errcode = '42501';
  end if;
  select t.type, t.receipt_number into v_type, v_receipt
    from pos.transactions t where t.id = p_transaction_id and t.shop_id = p_shop_id;
  if not found then
    return jsonb_build_object('deleted', false);
  end if;
  if v_type is distinct from 'sale' then
    raise exception 'Only sale transactions can be deleted' using errcode = 'P0001';
  end if;
  delete from pos.transactions where id = p_transaction_id and shop_id = p_shop_id;
  return jsonb_build_object('deleted', true, 'receipt_number', v_receipt);
end $$;

revoke all on function pos.delete_sale_transaction(uuid, uuid) from public, anon;
grant execute on function pos.delete_sale_transaction(uuid, uuid) to authenticated, service_role;
revoke all on function pos.may_delete_sales(uuid) from public, anon;
grant execute on function pos.may_delete_sales(uuid) to authenticated, service_role;
