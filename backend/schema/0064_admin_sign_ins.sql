-- When each user last signed in, for the platform console. The sign-in service keeps this to itself;
-- platform administrators read it here, anyone else gets an empty map.
create or replace function pos.admin_last_sign_ins() returns jsonb
language sql stable security definer set search_path = pos, auth, pg_temp as $$
  select coalesce(jsonb_object_agg(u.id::text, u.last_sign_in_at), '{}'::jsonb)
  from auth.users u
  where pos.is_platform_admin() and u.last_sign_in_at is not null;
$$;
revoke all on function pos.admin_last_sign_ins() from public;
grant execute on function pos.admin_last_sign_ins() to authenticated, service_role;
