-- Platform administration tables: readable and writable by platform administrators only.

create table if not exists pos.admin_audit_log (
  id uuid primary key default gen_random_uuid(),
  created_at timestamptz not null default now(),
  log_type text not null default 'admin',
  action text,
  event_type text,
  admin_user_id uuid,
  admin_email text,
  user_id uuid,
  user_email text,
  actor_email text,
  target_type text,
  target_id text,
  old_value jsonb,
  new_value jsonb,
  ip_address text,
  user_agent text
);

create table if not exists pos.platform_email_branding (
  id uuid primary key default gen_random_uuid(),
  brand_name text,
  logo_url text,
  primary_colour text,
  footer_html text,
  footer_text text,
  powered_by_visible boolean default true,
  support_email text,
  support_phone text,
  support_url text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.platform_email_routing (
  id uuid primary key default gen_random_uuid(),
  purpose text not null unique,
  inbox text,
  is_active boolean default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.platform_email_templates (
  id uuid primary key default gen_random_uuid(),
  purpose text not null unique,
  label text,
  subject text,
  body_html text,
  variables jsonb default '[]'::jsonb,
  is_active boolean default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

select pos_private.protect_platform_table(t) from unnest(array['admin_audit_log', 'platform_email_branding', 'platform_email_routing', 'platform_email_templates']) as t;

-- The shop mailbox kept by the web service: stored messages and templates per shop.
create table if not exists pos.shop_mail_messages (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  folder text not null default 'inbox',
  subject text,
  from_address text,
  to_addresses jsonb default '[]'::jsonb,
  cc_addresses jsonb default '[]'::jsonb,
  html text,
  staff_name text,
  repair_id uuid,
  attachments jsonb default '[]'::jsonb,
  is_read boolean not null default false,
  is_flagged boolean not null default false,
  created_at timestamptz not null default now()
);

create table if not exists pos.shop_mail_templates (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  name text,
  subject text,
  body_html text,
  include_customer boolean default false,
  include_device boolean default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

select pos_private.protect_shop_table(t) from unnest(array['shop_mail_messages', 'shop_mail_templates']) as t;

grant all on all tables in schema pos to authenticated, service_role;
