unit KpInet;

{ Splitting an internet address into its parts. }

interface

function UrlScheme(const Url: string): string;
function UrlHost(const Url: string): string;

implementation

function UrlScheme(const Url: string): string;
var
  P: Integer;
begin
  P := Pos('://', Url);
  if P > 0 then
    UrlScheme := Copy(Url, 1, P - 1)
  else
    UrlScheme := '';
end;

function UrlHost(const Url: string): string;
var
  Rest: string;
  P: Integer;
begin
  Rest := Url;
  P := Pos('://', Rest);
  if P > 0 then
    Delete(Rest, 1, P + 2);
  P := Pos('/', Rest);
  if P > 0 then
    Rest := Copy(Rest, 1, P - 1);
  UrlHost := Rest;
end;

end.
