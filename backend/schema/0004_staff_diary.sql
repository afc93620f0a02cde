-- Staff diary (leave, weekly rest days, holiday entitlement) and staff performance targets.

create table if not exists pos.staff_leave_requests (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  staff_id uuid,
  created_by_staff_id uuid,
  leave_type text,
  start_date date,
  end_date date,
  day_count numeric,
  status text not null default 'pending',
  staff_note text,
  review_note text,
  reviewed_by_staff_id uuid,
  reviewed_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists pos.staff_weekly_rest_days (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  staff_id uuid not null,
  week_start date not null,
  rest_date date,
  working_days jsonb,
  days_per_week numeric,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (staff_id, week_start)
);

create table if not exists pos.staff_leave_entitlements (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  staff_id uuid not null,
  holiday_year integer not null,
  entitled_days numeric default 0,
  carried_over_days numeric default 0,
  adjustment_days numeric default 0,
  days_worked_override numeric,
  notes text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (staff_id, holiday_year)
);

create table if not exists pos.staff_metric_configs (
  id uuid primary key default gen_random_uuid(),
  shop_id uuid not null references pos.shops (id) on delete cascade,
  metric_type text not null,
  target_id text,
  target_name text,
  target_value numeric default 0,
  period text default 'monthly',
  chart_type text default 'bar',
  color text default '#10b981',
  sort_order integer default 0,
  is_active boolean default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

select pos_private.protect_shop_table(t) from unnest(array['staff_leave_requests', 'staff_weekly_rest_days', 'staff_leave_entitlements', 'staff_metric_configs']) as t;

grant all on all tables in schema pos to authenticated, service_role;
