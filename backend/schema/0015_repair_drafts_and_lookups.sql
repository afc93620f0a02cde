-- Repair drafts and the lookups of the repairs pages.
--
-- A draft names the user who typed it, and the repairs page lets that user delete it; a member may
-- therefore write a draft only under their own user id (the shop check of every shop table still
-- applies beside it). The list, its filters, a customer's repairs, linked repairs and the receipts
-- of a repair are read by index. Both repair tables report their changes to the realtime service
-- where a publication for it exists (hosted projects); the local back-end captures every table.

drop policy if exists draft_author_writes on pos.repair_drafts;
create policy draft_author_writes on pos.repair_drafts as restrictive for insert to authenticated
  with check (user_id = auth.uid());
drop policy if exists draft_author_updates on pos.repair_drafts;
create policy draft_author_updates on pos.repair_drafts as restrictive for update to authenticated
  using (true)
  with check (user_id = auth.uid());

create index if not exists repair_drafts_shop_created_idx on pos.repair_drafts (shop_id, created_at desc);
create index if not exists repairs_shop_created_idx on pos.repairs (shop_id, created_at desc);
create index if not exists repairs_customer_idx on pos.repairs (customer_id) where customer_id is not null;
create index if not exists repairs_parent_idx on pos.repairs (parent_repair_id) where parent_repair_id is not null;
create index if not exists repairs_shop_ticket_idx on pos.repairs (shop_id, ticket_number);
create index if not exists repairs_shop_batch_idx on pos.repairs (shop_id, intake_batch_id) where intake_batch_id is not null;
create index if not exists transactions_repair_idx on pos.transactions (repair_id) where repair_id is not null;
create index if not exists transactions_items_idx on pos.transactions using gin (items jsonb_path_ops);

do $$
declare t text;
begin
  if exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    foreach t in array array['repairs', 'repair_drafts'] loop
      if not exists (
        select 1 from pg_publication_tables where pubname = 'supabase_realtime' and schemaname = 'pos' and tablename = t
      ) then
        execute format('alter publication supabase_realtime add table pos.%I', t);
      end if;
    end loop;
  end if;
end $$;
