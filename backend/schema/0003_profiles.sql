-- Every new account gets its profile row, kept in step with its e-mail address.
create or replace function pos.handle_new_user() returns trigger
language plpgsql security definer set search_path = pos, pg_temp as $$
begin
  insert into pos.user_profiles (id, email, full_name)
  values (new.id, new.email, coalesce(new.raw_user_meta_data ->> 'full_name', ''))
  on conflict (id) do update set email = excluded.email, updated_at = now();
  return new;
end $$;

drop trigger if exists on_auth_user_created on auth.users;
create trigger on_auth_user_created after insert or update of email on auth.users
  for each row execute function pos.handle_new_user();
