-- How the settings page shows a registered terminal: the kind of its link and where it is reached.
alter table pos.payment_terminals add column if not exists connection_type text;
alter table pos.payment_terminals add column if not exists connection_address text;
