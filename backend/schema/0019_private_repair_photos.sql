-- Repair photos are private: a photo's path begins with the id of its shop, only members of that
-- shop may store, read (by signed address) or remove it, and the bucket takes raster images of a
-- bounded size. On a hosted project this sets up the bucket and its rules on storage.objects; the
-- local back-end keeps the same rules in its storage service and has no bucket table.

-- Whether the caller is a member of the shop whose id is a stored path's first folder.
create or replace function pos.is_member_of_path_shop(p_name text) returns boolean
language sql stable security definer set search_path = pos, pg_temp as $$
  select case
    when split_part(coalesce(p_name, ''), '/', 1) ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
      then pos.is_shop_member(split_part(p_name, '/', 1)::uuid)
    else false
  end
$$;
revoke all on function pos.is_member_of_path_shop(text) from public;
grant execute on function pos.is_member_of_path_shop(text) to authenticated;

do $$
begin
  if to_regclass('storage.buckets') is null then
    return;
  end if;
  execute $sql$
    insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
    values ('repair-photos', 'repair-photos', false, 10485760, array['image/jpeg', 'image/png', 'image/gif', 'image/webp'])
    on conflict (id) do update
      set public = false,
          file_size_limit = excluded.file_size_limit,
          allowed_mime_types = excluded.allowed_mime_types
  $sql$;
  execute 'drop policy if exists "repair photos: members read" on storage.objects';
  execute 'drop policy if exists "repair photos: members store" on storage.objects';
  execute 'drop policy if exists "repair photos: members replace" on storage.objects';
  execute 'drop policy if exists "repair photos: members remove" on storage.objects';
  execute $sql$
    create policy "repair photos: members read" on storage.objects for select to authenticated
    using (bucket_id = 'repair-photos' and pos.is_member_of_path_shop(name))
  $sql$;
  execute $sql$
    create policy "repair photos: members store" on storage.objects for insert to authenticated
    with check (bucket_id = 'repair-photos' and pos.is_member_of_path_shop(name))
  $sql$;
  execute $sql$
    create policy "repair photos: members replace" on storage.objects for update to authenticated
    using (bucket_id = 'repair-photos' and pos.is_member_of_path_shop(name))
    with check (bucket_id = 'repair-photos' and pos.is_member_of_path_shop(name))
  $sql$;
  execute $sql$
    create policy "repair photos: members remove" on storage.objects for delete to authenticated
    using (bucket_id = 'repair-photos' and pos.is_member_of_path_shop(name))
  $sql$;
end $$;
