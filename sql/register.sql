-- The register database of risks, controls and involvements.
-- Load as a user who may create databases:  mariadb < sql/register.sql
-- Text longer than a column allows is refused by the server's strict mode (STRICT_TRANS_TABLES, the
-- MariaDB default), not cut.

SET NAMES utf8mb4;

CREATE DATABASE IF NOT EXISTS vantrel CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
USE vantrel;

CREATE TABLE IF NOT EXISTS risks (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    riskname VARCHAR(250),
    risk_description LONGTEXT,
    risk_description_long LONGTEXT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS controls (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    control_description LONGTEXT
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS involvement (
    id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    name VARCHAR(250)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
