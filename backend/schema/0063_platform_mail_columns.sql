-- The platform console's names for the routed address and the template body, and the texts it keeps
-- beside a route and a template. Renamed rather than copied, so stored routes and templates keep
-- their values.
alter table pos.platform_email_routing rename column inbox to email_address;
alter table pos.platform_email_routing add column if not exists label text, add column if not exists description text;

alter table pos.platform_email_templates rename column body_html to body;
alter table pos.platform_email_templates add column if not exists description text;
