-- The hidden copies of a sent message or a draft are kept with it, as its copies are, so that a draft
-- opened again still sends them and the shop can see in Sent who was copied in secret.
alter table pos.shop_mail_messages add column if not exists bcc_addresses jsonb default '[]'::jsonb;
