-- Core tables of the point-of-sale schema: shops, members, profiles, the till's records and their row security.
-- Runs unchanged on a hosted project (schema "pos", roles anon/authenticated, auth.uid() from the request claims).

create schema if not exists pos;
grant usage on schema pos to anon, authenticated, service_role;

create table if not exists pos.user_profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  email text,
  full_name text,
  avatar_url text,
  active_shop_id uuid,
  is_super_admin boolean not null default false,
  is_platform_owner boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.shops (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  slug text unique,
  shop_type text default 'general',
  owner_user_id uuid references auth.users (id) on delete set null,
  crm_workspace_id text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.shop_members (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null default 'owner',
  created_at timestamptz not null default now(),
  unique (shop_id, user_id)
);
create index if not exists shop_members_user_idx on pos.shop_members (user_id);

-- Membership and platform-role checks used by every policy. Security definer so that the
-- policies of shop_members and user_profiles do not recurse into themselves.
create or replace function pos.is_shop_member(p_shop_id uuid) returns boolean
language sql stable security definer set search_path = pos, pg_temp as $$
  select exists (select 1 from pos.shop_members m where m.shop_id = p_shop_id and m.user_id = auth.uid());
$$;

create or replace function pos.is_platform_admin() returns boolean
language sql stable security definer set search_path = pos, pg_temp as $$
  select exists (select 1 from pos.user_profiles p where p.id = auth.uid() and (p.is_super_admin or p.is_platform_owner));
$$;

-- Helpers for the row policies of later tables, kept outside the exposed schema.
create schema if not exists pos_private;
revoke all on schema pos_private from public, anon, authenticated;

-- A table of one shop's records: members of that shop reach its rows, nobody else does.
create or replace function pos_private.protect_shop_table(p_table text) returns void
language plpgsql as $$
begin
  execute format('alter table pos.%I enable row level security', p_table);
  execute format('drop policy if exists shop_member_rows on pos.%I', p_table);
  execute format(
    'create policy shop_member_rows on pos.%I for all to authenticated '
    'using (pos.is_shop_member(shop_id)) with check (pos.is_shop_member(shop_id))', p_table);
end $$;

-- A platform table: only platform administrators reach its rows.
create or replace function pos_private.protect_platform_table(p_table text) returns void
language plpgsql as $$
begin
  execute format('alter table pos.%I enable row level security', p_table);
  execute format('drop policy if exists platform_admin_rows on pos.%I', p_table);
  execute format(
    'create policy platform_admin_rows on pos.%I for all to authenticated '
    'using (pos.is_platform_admin()) with check (pos.is_platform_admin())', p_table);
end $$;

create table if not exists pos.customers (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  name text,
  first_name text,
  last_name text,
  mobile text,
  email text,
  company_name text,
  contacts jsonb default '[]'::jsonb,
  address text,
  city text,
  postcode text,
  notes text,
  repair_count integer default 0,
  total_spend numeric default 0,
  last_visit timestamptz,
  source text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.pos_services (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  parent_id uuid,
  type text not null default 'item',
  name text not null default '',
  price numeric,
  cost_price numeric,
  sku text,
  barcode text,
  image_url text,
  tax_included boolean default true,
  staff_commission_rate numeric default 0,
  commissionable boolean default false,
  commission_type text default 'percent',
  commission_fixed_amount numeric default 0,
  sort_order integer default 0,
  is_active boolean default true,
  is_hidden boolean default false,
  tile_border_color text,
  tile_bg_color text,
  tile_icon_color text,
  tile_icon text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.inventory (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  item_name text not null default '',
  barcode text,
  category text,
  condition text,
  description text,
  cost_price numeric default 0,
  retail_price numeric default 0,
  is_variable_price boolean default false,
  stock_level integer not null default 0,
  low_stock_threshold integer default 5,
  supplier_name text,
  supplier_sku text,
  tax_included boolean default true,
  commissionable boolean default false,
  commission_type text default 'percent',
  commission_rate numeric default 0,
  commission_fixed_amount numeric default 0,
  image_url text,
  pos_service_id uuid,
  custom_metadata jsonb default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists inventory_shop_idx on pos.inventory (shop_id);

create table if not exists pos.inventory_pos_services (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  inventory_id uuid not null references pos.inventory (id) on delete cascade,
  pos_service_id uuid not null references pos.pos_services (id) on delete cascade,
  created_at timestamptz not null default now(),
  unique (inventory_id, pos_service_id)
);

create table if not exists pos.staff (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  name text,
  first_name text,
  last_name text,
  email text,
  role text not null default 'sales',
  is_active boolean not null default true,
  pin_code_hash text,
  working_days jsonb,
  days_per_week numeric,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.repairs (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  ticket_number text,
  status text not null default 'intake',
  customer_id uuid,
  customer_first_name text not null default '',
  customer_last_name text not null default '',
  mobile text,
  email text,
  company_name text,
  device_make text,
  device_model text,
  colour text,
  imei text,
  serial_number text,
  staff_member text,
  staff_id text,
  quoted_price numeric,
  final_price numeric,
  deposit_amount numeric default 0,
  amount_paid numeric default 0,
  warranty_period_days integer,
  warranty_expiry timestamptz,
  collected_at timestamptz,
  ready_by_staff_id text,
  ready_by_staff_name text,
  called_by_staff_id text,
  called_by_staff_name text,
  collected_by_staff_id text,
  collected_by_staff_name text,
  payment_by_staff_id text,
  payment_by_staff_name text,
  intake_batch_id text,
  intake_batch_index integer,
  ticket_pdf_url text,
  ticket_email_sent boolean default false,
  ticket_email_sent_at timestamptz,
  intake_checklist jsonb default '{}'::jsonb,
  master_untested boolean default false,
  device_in_possession boolean default true,
  customer_reported_issue text,
  technician_notes text,
  pin text,
  lock_type text,
  lock_pattern text,
  extras jsonb default '{}'::jsonb,
  custom_metadata jsonb default '{}'::jsonb,
  repair_items jsonb default '[]'::jsonb,
  parts_used jsonb default '[]'::jsonb,
  parent_repair_id uuid,
  is_warranty boolean default false
);
create index if not exists repairs_shop_status_idx on pos.repairs (shop_id, status);
create index if not exists repairs_shop_updated_idx on pos.repairs (shop_id, updated_at);

create table if not exists pos.repair_drafts (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  user_id uuid,
  user_name text,
  staff_id text,
  staff_name text,
  draft_data jsonb default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.transactions (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz,
  type text not null default 'sale',
  receipt_number text,
  subtotal numeric default 0,
  tax_amount numeric default 0,
  tax_rate numeric default 0,
  total_amount numeric default 0,
  discount_amount numeric default 0,
  promo_discount_amount numeric default 0,
  items jsonb default '[]'::jsonb,
  payment_method text,
  payment_details jsonb,
  payment_gateway_id uuid,
  payment_attempt_id text,
  promo_code_id uuid,
  receipt_promo_code_id uuid,
  staff_id text,
  staff_name text,
  repair_id uuid references pos.repairs (id) on delete set null,
  original_transaction_id uuid,
  customer_id uuid,
  notes text,
  refund_reason text
);
create index if not exists transactions_shop_created_idx on pos.transactions (shop_id, created_at);

create table if not exists pos.stock_batches (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  inventory_id uuid not null references pos.inventory (id) on delete cascade,
  cost_price numeric default 0,
  qty_received integer not null default 0,
  qty_remaining integer not null default 0 check (qty_remaining >= 0),
  received_at timestamptz not null default now(),
  created_at timestamptz not null default now(),
  source text default 'purchase',
  supplier_name text,
  notes text
);
create index if not exists stock_batches_inventory_idx on pos.stock_batches (inventory_id, received_at);

create table if not exists pos.stock_audit_log (
  id uuid primary key default gen_random_uuid(),
  created_at timestamptz not null default now(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  inventory_id uuid,
  item_name text,
  barcode text,
  previous_stock integer default 0,
  new_stock integer default 0,
  adjustment integer default 0,
  reason text default '',
  staff_id text,
  staff_name text,
  source text default 'sale',
  batch_id uuid
);

create table if not exists pos.inventory_audit_log (
  id uuid primary key default gen_random_uuid(),
  created_at timestamptz not null default now(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  inventory_id uuid,
  event_type text,
  staff_id text,
  staff_name text,
  staff_role text,
  item_name text,
  barcode text,
  old_values jsonb,
  new_values jsonb,
  changed_fields jsonb,
  reason text,
  previous_stock integer,
  new_stock integer,
  adjustment integer,
  batch_id uuid,
  source text default 'manual'
);

create table if not exists pos.promo_codes (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  code text not null,
  type text not null default 'percent',
  value numeric not null default 0,
  min_order_amount numeric default 0,
  max_uses integer,
  uses_count integer default 0,
  valid_from timestamptz default now(),
  valid_until timestamptz,
  enabled boolean default true,
  applies_to jsonb default '["all"]'::jsonb,
  product_type_filter text default 'all',
  show_on_receipt boolean default false,
  receipt_message text,
  receipt_layout_position text,
  barcode_format text,
  auto_generate_on_sale boolean default false,
  generate_unique_per_sale boolean default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.payment_gateways (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  provider text not null,
  display_name text,
  enabled boolean default true,
  sort_order integer default 0,
  config jsonb default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.payment_terminals (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  gateway_id uuid references pos.payment_gateways (id) on delete cascade,
  terminal_id text,
  display_name text,
  status text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.repair_photos (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  repair_id uuid,
  storage_path text,
  url text,
  filename text,
  created_at timestamptz not null default now()
);

create table if not exists pos.inventory_photos (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  inventory_id uuid,
  storage_path text,
  url text,
  filename text,
  created_at timestamptz not null default now()
);

create table if not exists pos.shop_settings (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null unique references pos.shops (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  shop_name text,
  shop_address text,
  shop_phone text,
  shop_email text,
  website text,
  logo_url text,
  logo_position text,
  logo_size numeric,
  vat_rate numeric,
  vat_number text,
  vat_registered boolean,
  currency_code text,
  thermal_printer_width text,
  printer_enabled boolean,
  barcode_scanner_enabled boolean,
  camera_scanner_enabled boolean,
  product_scan_format text,
  receipt_footer text,
  receipt_show_shop_name boolean,
  receipt_show_shop_address boolean,
  receipt_show_shop_phone boolean,
  receipt_show_shop_email boolean,
  receipt_show_vat_number boolean,
  receipt_show_staff_name boolean,
  receipt_staff_name_format text,
  receipt_show_payment_method boolean,
  receipt_show_change_due boolean,
  receipt_show_custom_header boolean,
  receipt_show_custom_footer boolean,
  receipt_custom_header text,
  receipt_custom_footer text,
  receipt_show_qr_code boolean,
  receipt_qr_url text,
  receipt_qr_message text,
  receipt_show_logo boolean,
  receipt_header_alignment text,
  receipt_items_show_cost boolean,
  receipt_template jsonb,
  receipt_font_family text,
  receipt_font_size_header numeric,
  receipt_font_size_title numeric,
  receipt_font_size_body numeric,
  receipt_font_size_footer numeric,
  receipt_custom_lines jsonb,
  receipt_date_time_same_line boolean,
  receipt_show_date_time_labels boolean,
  receipt_items_wrap_names boolean,
  receipt_show_item_barcode boolean,
  receipt_barcode_image boolean,
  receipt_show_ticket_label boolean,
  receipt_repair_display text,
  receipt_padding_top numeric,
  receipt_padding_bottom numeric,
  receipt_padding_left numeric,
  receipt_padding_right numeric,
  receipt_email_subject text,
  receipt_promo_default_message text,
  receipt_promo_default_position text,
  pos_enabled_payment_methods boolean,
  open_drawer_on_payment_methods boolean,
  default_pos_payment_method text,
  promo_checkout_presets jsonb,
  promo_auto_rules jsonb,
  return_reasons jsonb,
  refund_require_auth_pin boolean,
  refund_auth_pin jsonb,
  sale_staff_reassign_roles jsonb,
  pos_repair_status_prompt jsonb,
  inventory_categories jsonb,
  inventory_conditions jsonb,
  repair_statuses jsonb,
  repair_extras jsonb,
  repair_picker_categories jsonb,
  default_repair_warranty_days numeric,
  repair_delete_roles jsonb,
  repair_ticket_template jsonb,
  repair_ticket_items_qty_position text,
  repair_ticket_items_show_headers boolean,
  repair_ticket_custom_lines jsonb,
  repair_ticket_font_family text,
  repair_ticket_font_size_header numeric,
  repair_ticket_font_size_title numeric,
  repair_ticket_font_size_body numeric,
  repair_ticket_font_size_footer numeric,
  repair_ticket_terms text,
  repair_print_destination text,
  repair_preview_layout text,
  repair_document_paper_size text,
  repair_intake_prompt_ticket boolean,
  repair_intake_prompt_label boolean,
  repair_intake_label_offer_ticket boolean,
  repair_email_default_mode text,
  repair_welcome_email_template jsonb,
  repair_intake_email_template jsonb,
  ready_email_templates jsonb,
  email_sender_name text,
  email_sender_address text,
  smtp_enabled boolean,
  smtp_host text,
  smtp_user text,
  smtp_from_name text,
  smtp_from_email text,
  smtp_port numeric,
  smtp_pass text,
  smtp_secure boolean,
  smtp_verified_at timestamptz,
  imap_host text,
  imap_port numeric,
  imap_secure boolean,
  mail_history_days numeric,
  parts_to_order_email text,
  low_stock_email text,
  low_stock_email_enabled boolean,
  low_stock_email_time text,
  screen_lock_timeout_minutes numeric,
  screen_lock_after_sale_seconds numeric,
  screen_lock_after_repair_seconds numeric,
  screen_lock_on_page_change boolean,
  screen_lock_return_page text,
  role_access_config jsonb,
  director_password text,
  nav_layout jsonb,
  staff_leaderboard_columns jsonb,
  commission_bundle_rules jsonb,
  diary_manager_roles jsonb,
  shop_working_days jsonb,
  holiday_region text,
  holiday_default_days_per_year numeric,
  holiday_full_time_days_per_week numeric,
  holiday_pro_rata_enabled boolean,
  holiday_year_start_month numeric,
  leave_type_colors jsonb,
  exclude_bank_holidays_from_leave boolean,
  custom_bank_holidays jsonb,
  manual_closed_days jsonb,
  show_closed_days_on_calendar boolean,
  daily_summary_show_staff_breakdown boolean
);

-- Daily sales totals per shop, under the caller's own row security.
create or replace view pos.v_daily_sales with (security_invoker = true) as
  select
    t.shop_id,
    (t.created_at at time zone 'UTC')::date as sale_date,
    null::text as staff_id,
    null::text as staff_name,
    count(*)::integer as transaction_count,
    coalesce(sum(t.total_amount), 0) as total_revenue,
    coalesce(sum(t.total_amount) filter (where t.type = 'repair_payment'), 0) as repair_revenue,
    coalesce(sum(t.total_amount) filter (where t.type = 'sale'), 0) as retail_revenue
  from pos.transactions t
  where t.type in ('sale', 'repair_payment', 'refund', 'exchange')
  group by t.shop_id, (t.created_at at time zone 'UTC')::date;

-- Row security: a signed-in user reaches only the rows of shops they belong to.
select pos_private.protect_shop_table(t) from unnest(array[
  'customers',
  'pos_services',
  'inventory',
  'inventory_pos_services',
  'staff',
  'repairs',
  'repair_drafts',
  'transactions',
  'stock_batches',
  'stock_audit_log',
  'inventory_audit_log',
  'promo_codes',
  'payment_gateways',
  'payment_terminals',
  'repair_photos',
  'inventory_photos',
  'shop_settings'
]) as t;

alter table pos.shops enable row level security;
drop policy if exists shops_read on pos.shops;
create policy shops_read on pos.shops for select to authenticated
  using (pos.is_shop_member(id) or owner_user_id = auth.uid() or pos.is_platform_admin());
drop policy if exists shops_create on pos.shops;
create policy shops_create on pos.shops for insert to authenticated
  with check (owner_user_id = auth.uid());
drop policy if exists shops_change on pos.shops;
create policy shops_change on pos.shops for update to authenticated
  using (owner_user_id = auth.uid() or pos.is_platform_admin())
  with check (owner_user_id = auth.uid() or pos.is_platform_admin());
drop policy if exists shops_remove on pos.shops;
create policy shops_remove on pos.shops for delete to authenticated
  using (pos.is_platform_admin());

alter table pos.shop_members enable row level security;
drop policy if exists members_read on pos.shop_members;
create policy members_read on pos.shop_members for select to authenticated
  using (user_id = auth.uid() or pos.is_shop_member(shop_id) or pos.is_platform_admin());
drop policy if exists members_manage on pos.shop_members;
create policy members_manage on pos.shop_members for all to authenticated
  using (pos.is_platform_admin()
         or exists (select 1 from pos.shops s where s.id = shop_id and s.owner_user_id = auth.uid()))
  with check (pos.is_platform_admin()
         or exists (select 1 from pos.shops s where s.id = shop_id and s.owner_user_id = auth.uid()));

alter table pos.user_profiles enable row level security;
drop policy if exists profiles_read on pos.user_profiles;
create policy profiles_read on pos.user_profiles for select to authenticated
  using (id = auth.uid() or pos.is_platform_admin());
drop policy if exists profiles_insert on pos.user_profiles;
create policy profiles_insert on pos.user_profiles for insert to authenticated
  with check (id = auth.uid() or pos.is_platform_admin());
drop policy if exists profiles_update on pos.user_profiles;
create policy profiles_update on pos.user_profiles for update to authenticated
  using (id = auth.uid() or pos.is_platform_admin())
  with check (id = auth.uid() or pos.is_platform_admin());
drop policy if exists profiles_delete on pos.user_profiles;
create policy profiles_delete on pos.user_profiles for delete to authenticated
  using (pos.is_platform_admin());

-- Only an existing platform administrator may grant or withdraw the platform roles. Requests made
-- by the platform itself (no end-user role) are not limited.
create or replace function pos.guard_platform_roles() returns trigger
language plpgsql as $$
begin
  if current_user in ('anon', 'authenticated') and not pos.is_platform_admin() then
    if tg_op = 'INSERT' then
      if new.is_super_admin or new.is_platform_owner then
        raise exception 'Only a platform administrator can grant platform roles' using errcode = '42501';
      end if;
    elsif new.is_super_admin is distinct from old.is_super_admin
       or new.is_platform_owner is distinct from old.is_platform_owner then
      raise exception 'Only a platform administrator can change is_super_admin' using errcode = '42501';
    end if;
  end if;
  return new;
end $$;
drop trigger if exists guard_platform_roles on pos.user_profiles;
create trigger guard_platform_roles before insert or update on pos.user_profiles
  for each row execute function pos.guard_platform_roles();

-- Stock changes by a signed delta in one statement; the caller's membership of the row's shop is
-- checked here because the function runs with its owner's rights. Returns the new level, or null
-- when no row matched. Levels never go below zero.
create or replace function pos.adjust_inventory_stock(p_id text, p_shop_id text, p_delta integer)
returns integer
language sql volatile security definer set search_path = pos, pg_temp as $$
  update pos.inventory i
     set stock_level = greatest(0, i.stock_level + coalesce(p_delta, 0)),
         updated_at = now()
   where i.id::text = p_id
     and (nullif(p_shop_id, '') is null or i.shop_id::text = p_shop_id)
     and pos.is_shop_member(i.shop_id)
  returning i.stock_level;
$$;

create or replace function pos.adjust_batch_remaining(p_id text, p_delta integer)
returns integer
language sql volatile security definer set search_path = pos, pg_temp as $$
  update pos.stock_batches b
     set qty_remaining = greatest(0, b.qty_remaining + coalesce(p_delta, 0))
   where b.id::text = p_id
     and pos.is_shop_member(b.shop_id)
  returning b.qty_remaining;
$$;

grant all on all tables in schema pos to authenticated, service_role;
grant select on all tables in schema pos to anon;
grant execute on all functions in schema pos to anon, authenticated, service_role;
