-- When a repair was marked ready. The change time said so until the repair was collected, which
-- wrote over it; readers fall back to it for rows marked ready before this column.
alter table pos.repairs add column if not exists ready_at timestamptz;
