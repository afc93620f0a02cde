-- Deleting a stock item online with a staff PIN that is checked here, where the delete happens.
--
-- Every till of a shop signs in with the shop's one account, so the account cannot tell who stands
-- at the till; a destructive action is guarded by the PIN of a manager, administrator or director.
-- The device checks it before asking, and this procedure checks it again against the staff rows'
-- bcrypt hashes before it deletes, so a page that skipped its own check still cannot delete this
-- way. The PIN is only compared, never stored or logged. The delete itself is the one statement
-- the offline path also sends: batches and till links go through their keys, photo rows and the
-- stock trail through the delete trigger.

create extension if not exists pgcrypto;

-- The shop's active staff member of one of the roles whose PIN this is; null when none. Hashes are
-- bcrypt ("$2a$" or "$2b$": the same hash for a PIN, whose few bytes never reach the length the
-- later prefix corrects). Not callable on its own: only the procedures below ask it.
create or replace function pos.staff_with_pin(p_shop_id uuid, p_pin text, p_roles text[])
returns uuid
language plpgsql stable security definer set search_path = pos, public, extensions, pg_temp as $$
declare
  v_id uuid;
begin
  if p_pin is null or p_pin !~ '^[0-9]{4,8}$' then
    return null;
  end if;
  select s.id into v_id
    from pos.staff s
   where s.shop_id = p_shop_id
     and s.is_active
     and lower(s.role) = any (p_roles)
     and s.pin_code_hash ~ '^\$2[aby]\$[0-9]{2}\$.{53}$'
     and crypt(p_pin, '$2a$' || substr(s.pin_code_hash, 5)) = '$2a$' || substr(s.pin_code_hash, 5)
   limit 1;
  return v_id;
end $$;

revoke all on function pos.staff_with_pin(uuid, text, text[]) from public, anon, authenticated;

create or replace function pos.delete_inventory_item(p_shop_id uuid, p_item_id uuid, p_staff_pin text)
returns jsonb
language plpgsql volatile security definer set search_path = pos, public, extensions, pg_temp as $$
declare
  v_staff uuid;
  v_deleted integer;
begin
  if not pos.is_shop_member(p_shop_id) then
    raise exception 'You are not a member of this shop.' using errcode = '42501';
  end if;
  v_staff := pos.staff_with_pin(p_shop_id, p_staff_pin, array['director', 'admin', 'manager']);
  if v_staff is null then
    raise exception 'That PIN does not belong to a manager, administrator or director.' using errcode = '28000';
  end if;
  delete from pos.inventory where id = p_item_id and shop_id = p_shop_id;
  get diagnostics v_deleted = row_count;
  return jsonb_build_object('deleted', v_deleted > 0, 'staff_id', v_staff);
end $$;

revoke all on function pos.delete_inventory_item(uuid, uuid, text) from public, anon;
grant execute on function pos.delete_inventory_item(uuid, uuid, text) to authenticated, service_role;
